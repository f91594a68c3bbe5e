#include "dialog/picture_view.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <optional>
#include <string_view>

#include "dialog/window_subclass.h"
#include "render/bitmap_pixels.h"
#include "win32/exception.h"
#include "win32/scoped_handles.h"
#include "win32/text_convert.h"

namespace spacegauge {
namespace {

using namespace Gdiplus;

constexpr wchar_t kPictureProperty[] = L"Spacegauge.Picture";
constexpr UINT_PTR kLateTimer = 1;
constexpr UINT kLatePollMs = 200;

// A picture that was late: looked for again at each tick of the view's timer.
struct Awaited {
    std::shared_ptr<FittedPictures> pictures;
    std::string key;
    std::wstring fileName;
    std::int32_t width = 0, height = 0;
};

struct PictureView {
    ScopedGpBitmap picture;
    std::optional<Awaited> awaited;
};

PictureView* ViewOf(HWND control) {
    return static_cast<PictureView*>(GetPropW(control, kPictureProperty));
}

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

// Made here, on the view's own thread, from the pixels the worker scaled.
void Show(HWND control, const FittedPicture& fitted) {
    if (!fitted.stamp.isFile) return;
    const std::wstring extension = Extension(fitted.path);
    if (!IsPictureExtension(extension))
        throw Exception("Unknown picture file extension (" + WideToAnsi(extension) + ")");
    if (fitted.outcome == PictureOutcome::TooLarge)
        throw Exception("The picture " + WideToAnsi(fitted.path) + " is too large to show");
    if (fitted.argb.empty())
        throw Exception("The file " + WideToAnsi(fitted.path) + " is not a valid picture");
    ScopedGpBitmap picture;
    DllExports::GdipCreateBitmapFromScan0(fitted.width, fitted.height, fitted.width * 4,
                                          PixelFormat32bppARGB, nullptr, picture.out());
    if (!picture || !WritePixels(picture.get(), fitted.width, fitted.height, fitted.argb))
        throw Exception("Out of memory");
    ViewOf(control)->picture = std::move(picture);
    InvalidateRect(control, nullptr, FALSE);
}

void LookForAwaited(HWND control, PictureView& view) {
    const Awaited& awaited = *view.awaited;
    std::shared_ptr<const FittedPicture> arrived =
        awaited.pictures->Arrived(awaited.key, awaited.fileName, awaited.width, awaited.height);
    if (!arrived) {
        // Asked again when the question that was out was for another file, or failed.
        awaited.pictures->Take(awaited.key, awaited.fileName, awaited.width, awaited.height,
                               Patience{0});
        return;
    }
    KillTimer(control, kLateTimer);
    view.awaited.reset();
    try {
        Show(control, *arrived);
    } catch (const Exception&) {
        // Too late to report: the picture that cannot be shown is simply not shown.
    }
}

void Paint(HWND control, const PictureView& view) {
    const ScopedPaint paint(control);
    RECT box{};
    GetClientRect(control, &box);
    const auto background = reinterpret_cast<HBRUSH>(
        SendMessageW(GetParent(control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(paint.dc()),
                     reinterpret_cast<LPARAM>(control)));
    FillRect(paint.dc(), &box, background ? background : GetSysColorBrush(COLOR_BTNFACE));
    if (!view.picture) return;
    UINT width = 0, height = 0;
    DllExports::GdipGetImageWidth(view.picture.get(), &width);
    DllExports::GdipGetImageHeight(view.picture.get(), &height);
    const RECT place = FitPicture(static_cast<int>(width), static_cast<int>(height), box);
    ScopedGpGraphics canvas;
    if (DllExports::GdipCreateFromHDC(paint.dc(), canvas.out()) != Ok) return;
    DllExports::GdipSetInterpolationMode(canvas.get(), InterpolationModeHighQualityBicubic);
    DllExports::GdipSetPixelOffsetMode(canvas.get(), PixelOffsetModeHighQuality);
    DllExports::GdipDrawImageRectI(canvas.get(), view.picture.get(), place.left, place.top,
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
            if (wParam != kLateTimer) break;
            if (view->awaited)
                LookForAwaited(control, *view);
            else
                KillTimer(control, kLateTimer);
            return 0;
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

void LoadPicture(HWND view, const std::wstring& fileName,
                 const std::shared_ptr<FittedPictures>& pictures, const std::string& key) {
    ClearPicture(view);
    if (fileName.empty()) return;
    RECT box{};
    GetClientRect(view, &box);
    const FittedPictures::Taken taken = pictures->Take(key, fileName, box.right, box.bottom);
    if (taken.picture) {
        Show(view, *taken.picture);
        return;
    }
    ViewOf(view)->awaited = Awaited{pictures, key, fileName, box.right, box.bottom};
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
    if (pictureWidth <= 0 || pictureHeight <= 0) return {box.left, box.top, box.left, box.top};
    int width = boxWidth;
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
