#include "dialog_shot.h"

#include <gdiplus.h>

#include <cstdint>
#include <vector>

#include "png_writer.h"
#include "top_down_dib.h"
#include "win32/scoped_handles.h"

namespace refhost {
namespace {

constexpr int kWaitStepMs = 10;
constexpr int kWaitSteps = 3000;  // only a dialog that never comes is waited for this long

// The window's pixels from its window DC, frame included, top row first.
std::vector<std::uint32_t> CopyWindow(HWND window, int width, int height) {
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    const HDC windowDc = GetWindowDC(window);
    if (!windowDc) return {};
    const HDC memoryDc = CreateCompatibleDC(windowDc);
    std::uint32_t* bits = nullptr;
    const HBITMAP bitmap = CreateTopDownDib(windowDc, width, height, &bits);
    bool copied = false;
    if (memoryDc && bitmap) {
        const HGDIOBJ previous = SelectObject(memoryDc, bitmap);
        copied = BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY) != 0;
        SelectObject(memoryDc, previous);
        GdiFlush();
        if (copied) {
            for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = bits[i] | 0xFF000000u;
        }
    }
    if (bitmap) DeleteObject(bitmap);
    if (memoryDc) DeleteDC(memoryDc);
    ReleaseDC(window, windowDc);
    return copied ? pixels : std::vector<std::uint32_t>{};
}

bool SavePixels(std::vector<std::uint32_t>& pixels, int width, int height,
                const std::wstring& path) {
    spacegauge::ScopedGpBitmap image;  // draws on `pixels`, which outlive it
    Gdiplus::DllExports::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                                   reinterpret_cast<BYTE*>(pixels.data()),
                                                   image.out());
    return image && SavePng(static_cast<Gdiplus::GpBitmap*>(image.get()), path);
}

}  // namespace

SettingsDialogShot::SettingsDialogShot(std::wstring path)
    : path_(std::move(path)),
      watcher_(
          Titled(kSettingsTitle), [this](HWND dialog) { Photograph(dialog); },
          kWaitSteps * kWaitStepMs) {}

SettingsDialogShot::~SettingsDialogShot() {
    Finish();
}

DialogShotReport SettingsDialogShot::Finish() {
    stop_ = true;
    watcher_.Finish();
    return report_;
}

namespace {

// The centre of the icon's preview in the dialog's client area, at 96 DPI.
constexpr POINT kPreviewCentre96{82, 82};

bool PreviewShows(HWND dialog) {
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const HDC dc = GetDC(dialog);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    const COLORREF centre =
        GetPixel(dc, MulDiv(kPreviewCentre96.x, dpi, 96), MulDiv(kPreviewCentre96.y, dpi, 96));
    ReleaseDC(dialog, dc);
    return centre != CLR_INVALID && centre != GetSysColor(COLOR_BTNFACE);
}

}  // namespace

void SettingsDialogShot::Photograph(HWND dialog) {
    // The preview shows its picture once the picture's answer has come, on a busy machine a
    // while after the dialog: the picture is of the dialog as a user sees it then. A dialog
    // whose icon shows nothing is taken after the bound.
    for (int i = 0; i < kWaitSteps && !stop_ && !PreviewShows(dialog); ++i) Sleep(kWaitStepMs);
    // Painted in full before the copy: the dialog's thread paints while this one waits.
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT frame{};
    GetWindowRect(dialog, &frame);
    POINT client{0, 0};
    ClientToScreen(dialog, &client);
    report_.window = {frame.right - frame.left, frame.bottom - frame.top};
    report_.clientOrigin = {client.x - frame.left, client.y - frame.top};
    std::vector<std::uint32_t> pixels = CopyWindow(dialog, report_.window.cx, report_.window.cy);
    report_.shown = true;
    report_.copied = !pixels.empty();
    report_.saved =
        report_.copied && SavePixels(pixels, report_.window.cx, report_.window.cy, path_);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace refhost
