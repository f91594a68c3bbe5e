/*
 * Subclasses a static control so that it paints one kept picture, scaled to fit and centred, over
 * the background its parent gives static controls. One PictureView per control is both a window
 * property and the subclass data. LoadPicture asks the kept pictures for the file within the draw
 * deadline and shows an answer that came in time at once. A late answer is written by a worker
 * into a shared Awaited record, and a 200 ms timer polls that record on the window's thread.
 * ClearPicture drops the picture and any pending wait, so an answer to an earlier request is never
 * shown. AttachPictureView must come before any other call.
 */
#include "dialog/picture_view.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <optional>
#include <string_view>

#include "dialog/window_subclass.h"
#include "win32/exception.h"
#include "win32/scoped_handles.h"
#include "win32/text_convert.h"

namespace spacegauge {
namespace {

using namespace Gdiplus;

constexpr wchar_t kPictureProperty[] = L"Spacegauge.Picture";
constexpr UINT_PTR kLateTimer = 1;
constexpr UINT kLatePollMs = 200;

// A picture that was late: its answer lands here on the worker's thread, and the view's timer
// looks for it.
struct Awaited {
    // Taken by the worker's callback and by LookForAwaited; `arrived` tells an answer apart from
    // no answer yet, since the answer itself may be null.
    CriticalSection lock;
    bool arrived = false;                        // guarded by lock
    std::shared_ptr<const KeptPicture> picture;  // guarded by lock
};

// Freed at WM_NCDESTROY by the subclass procedure.
struct PictureView {
    std::shared_ptr<const KeptPicture> picture;  // plain pixels: nothing of GDI+ outlives a paint
    // Set only while a late picture is pending; the timer runs while it is set.
    std::shared_ptr<Awaited> awaited;
};

// Callers dereference the result, so the control must have been attached first.
PictureView* ViewOf(HWND control) {
    return static_cast<PictureView*>(GetPropW(control, kPictureProperty));
}

// Lower-cased, dot included. "C:\pics\photo.JPG" gives ".jpg"; "C:\pics.d\photo" gives "" because
// its last dot comes before its last slash.
std::wstring Extension(const std::wstring& fileName) {
    const auto dot = fileName.find_last_of(L'.');
    const auto slash = fileName.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return L"";
    std::wstring extension = fileName.substr(dot);
    for (wchar_t& ch : extension) ch = static_cast<wchar_t>(std::towlower(ch));
    return extension;
}

// The formats GDI+ decodes into a bitmap.
bool IsPictureExtension(const std::wstring& extension) {
    constexpr std::array<std::wstring_view, 10> kExtensions{
        L".png", L".bmp", L".dib", L".jpg", L".jpeg", L".jpe", L".gif", L".tif", L".tiff", L".ico"};
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

// Does nothing for a null answer or a name that is no file. Otherwise it checks the extension, the
// size and the pixels in that order, and stores the picture only when all three pass. LoadPicture
// has cleared the view before, so a throw leaves it empty.
void Show(HWND control, const std::shared_ptr<const KeptPicture>& kept) {
    if (!kept || !kept->stamp.isFile) return;
    const std::wstring extension = Extension(kept->path);
    if (!IsPictureExtension(extension))
        throw Exception("Unknown picture file extension (" + WideToAnsi(extension) + ")");
    if (kept->outcome == PictureOutcome::TooLarge)
        throw Exception("The picture " + WideToAnsi(kept->path) + " is too large to show");
    if (kept->argb.empty())
        throw Exception("The file " + WideToAnsi(kept->path) + " is not a valid picture");
    ViewOf(control)->picture = kept;
    InvalidateRect(control, nullptr, FALSE);
}

// The answer is copied under the lock, and Show runs after the lock is released.
void LookForAwaited(HWND control, PictureView& view) {
    std::shared_ptr<const KeptPicture> arrived;
    {
        ScopedLock hold(view.awaited->lock);
        // Nothing yet: the timer keeps polling.
        if (!view.awaited->arrived) return;
        arrived = view.awaited->picture;
    }
    // The wait ends before Show, so a picture that throws still stops the timer.
    KillTimer(control, kLateTimer);
    view.awaited.reset();
    try {
        Show(control, arrived);
    } catch (const Exception&) {
        // Too late to report: the picture that cannot be shown is simply not shown.
    }
}

void Paint(HWND control, const PictureView& view) {
    const ScopedPaint paint(control);
    RECT box{};
    GetClientRect(control, &box);
    // The parent's WM_CTLCOLORSTATIC brush, as for any static control; the button face when the
    // parent returns none.
    const auto background = reinterpret_cast<HBRUSH>(
        SendMessageW(GetParent(control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(paint.dc()),
                     reinterpret_cast<LPARAM>(control)));
    FillRect(paint.dc(), &box, background ? background : GetSysColorBrush(COLOR_BTNFACE));
    if (!view.picture || view.picture->argb.empty()) return;
    const KeptPicture& kept = *view.picture;
    // Wraps the kept pixels for this paint only.
    const ScopedGpBitmap picture = BitmapOverKeptPixels(kept);
    if (!picture) return;
    // The proportions of the picture in the file, whatever those it is kept at.
    const RECT place = FitPicture(kept.width, kept.height, box);
    ScopedGpGraphics canvas;
    // Without a graphics object only the background is drawn.
    if (DllExports::GdipCreateFromHDC(paint.dc(), canvas.out()) != Ok) return;
    DllExports::GdipSetInterpolationMode(canvas.get(), InterpolationModeHighQualityBicubic);
    DllExports::GdipSetPixelOffsetMode(canvas.get(), PixelOffsetModeHighQuality);
    DllExports::GdipDrawImageRectI(canvas.get(), picture.get(), place.left, place.top,
                                   place.right - place.left, place.bottom - place.top);
}

LRESULT PictureViewProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, void* data,
                        WNDPROC next) {
    auto* view = static_cast<PictureView*>(data);
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers every pixel
        case WM_PAINT:
            Paint(control, *view);
            return 0;
        case WM_TIMER:
            // Other timers go on to the previous procedure.
            if (wParam != kLateTimer) break;
            // A tick after the wait ended stops the timer.
            if (view->awaited)
                LookForAwaited(control, *view);
            else
                KillTimer(control, kLateTimer);
            return 0;
        // Falls through to the previous procedure, which also sees the window's last message.
        case WM_NCDESTROY:
            KillTimer(control, kLateTimer);
            RemovePropW(control, kPictureProperty);
            delete view;
            break;
    }
    return CallWindowProcW(next, control, message, wParam, lParam);
}

}  // namespace

void AttachPictureView(HWND control) {
    auto* view = new PictureView;
    SetPropW(control, kPictureProperty, view);
    SubclassWindow(control, &PictureViewProc, view);
}

// Clearing first means a throw, or a name that is no file, leaves the view empty.
void LoadPicture(HWND view, const std::wstring& fileName) {
    ClearPicture(view);
    if (fileName.empty()) return;
    RECT box{};
    GetClientRect(view, &box);
    // The control's client size is passed as the bound for keeping this file, before the picture
    // is asked for.
    WantKeptBound(fileName, KeptBound(box.right, box.bottom));
    const PictureKey key{fileName};
    const Asked<KeptPicture> asked = Pictures().Ask(key, Deadline(kDrawDeadlineMs));
    if (asked.fresh) {
        Show(view, asked.answer);
        return;
    }
    // A new record for each late request; the callback holds it even after ClearPicture or another
    // LoadPicture drops it, and what it writes then is never read.
    auto awaited = std::make_shared<Awaited>();
    ViewOf(view)->awaited = awaited;
    Pictures().WhenAnswered(key, [awaited](const std::shared_ptr<const KeptPicture>& answer) {
        ScopedLock hold(awaited->lock);
        awaited->picture = answer;
        awaited->arrived = true;
    });
    // The same timer id, so a running poll is restarted, not doubled.
    SetTimer(view, kLateTimer, kLatePollMs, nullptr);
}

void ClearPicture(HWND view) {
    PictureView* state = ViewOf(view);
    state->picture.reset();
    state->awaited.reset();
    KillTimer(view, kLateTimer);
    InvalidateRect(view, nullptr, FALSE);
}

RECT FitPicture(int pictureWidth, int pictureHeight, const RECT& box) {
    const int boxWidth = box.right - box.left;
    const int boxHeight = box.bottom - box.top;
    // A picture without a size gets an empty rectangle at the box's top left.
    if (pictureWidth <= 0 || pictureHeight <= 0) return {box.left, box.top, box.left, box.top};
    int width = boxWidth;
    // Full width first. A 200×100 picture in a 96×96 box gets height 48, so {0, 24, 96, 72}. A
    // 100×200 picture would need height 192, so the height becomes 96 and the width 48, giving
    // {24, 0, 72, 96}.
    int height = MulDiv(pictureHeight, boxWidth, pictureWidth);
    if (height > boxHeight) {
        height = boxHeight;
        width = MulDiv(pictureWidth, boxHeight, pictureHeight);
    }
    const int left = box.left + (boxWidth - width) / 2;
    const int top = box.top + (boxHeight - height) / 2;
    return {left, top, left + width, top + height};
}

}  // namespace spacegauge
