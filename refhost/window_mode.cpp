/*
 * Shows one docklet instance from a ReferenceHost in a topmost layered popup near the bottom
 * centre of the work area, runs a message loop until the window is closed or a time limit passes,
 * and returns a report of what happened. DockletWindow gets each image from host_.Draw,
 * premultiplies it into a LayeredSurface and hands it to UpdateLayeredWindow. Left and right
 * clicks become the host's Click and Edit through RunHandler, which refuses re-entry and holds
 * back redraws until the handler returns. RunWindowMode pumps the host in short slices and redraws
 * whenever the host's redrawsServed count changes. It can then save a screenshot built from the
 * last surface laid over a painted wallpaper, with the window title written below it.
 */
#include "window_mode.h"

#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "png_writer.h"
#include "top_down_dib.h"
#include "win32/scoped_handles.h"

namespace refhost {
namespace {

using namespace Gdiplus::DllExports;

// The longest wait handed to one host.Pump call, so closing_ and the time limit are checked
// between slices.
constexpr DWORD kPumpSliceMs = 50;
constexpr int kDockGap = 16;  // between the window and the bottom of the work area
constexpr int kShotMargin = 32;
constexpr int kShotTitleHeight = 36;
constexpr int kShotMinWidth = 360;

// ---- Owners of the window's resources ---------------------------------------------------------

class RegisteredClass {
  public:
    // If registration fails, registered_ stays false and the destructor unregisters nothing.
    explicit RegisteredClass(WNDPROC proc) : instance_(GetModuleHandleW(nullptr)) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.hInstance = instance_;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = kDockletWindowClass;
        registered_ = RegisterClassExW(&wc) != 0;
    }
    ~RegisteredClass() {
        if (registered_) UnregisterClassW(kDockletWindowClass, instance_);
    }
    RegisteredClass(const RegisteredClass&) = delete;
    RegisteredClass& operator=(const RegisteredClass&) = delete;
    HINSTANCE instance() const { return instance_; }

  private:
    HINSTANCE instance_;
    bool registered_ = false;
};

class OwnedWindow {
  public:
    OwnedWindow() = default;
    ~OwnedWindow() { Reset(); }
    OwnedWindow(const OwnedWindow&) = delete;
    OwnedWindow& operator=(const OwnedWindow&) = delete;
    HWND get() const { return window_; }
    // Destroys the window it holds before taking the new one, so Reset() with no argument only
    // destroys.
    void Reset(HWND window = nullptr) {
        if (window_) DestroyWindow(window_);
        window_ = window;
    }

  private:
    HWND window_ = nullptr;
};

// A top-down 32-bit DIB selected into a memory DC: the pixels UpdateLayeredWindow shows.
class LayeredSurface {
  public:
    // If the DC or the DIB cannot be made, previous_ stays null and ok() is false. The destructor
    // selects the original object back before it deletes the bitmap.
    LayeredSurface(int width, int height) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateTopDownDib(dc_, width, height, &bits_);
        if (dc_ && bitmap_) previous_ = SelectObject(dc_, bitmap_);
    }
    ~LayeredSurface() {
        if (previous_) SelectObject(dc_, previous_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
    }
    LayeredSurface(const LayeredSurface&) = delete;
    LayeredSurface& operator=(const LayeredSurface&) = delete;

    bool ok() const { return previous_ != nullptr && bits_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    HDC dc() const { return dc_; }
    // Premultiplied 0xAARRGGBB, row by row.
    std::uint32_t* bits() const { return bits_; }

  private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* bits_ = nullptr;
};

// Scales each colour channel by alpha/255, rounded to nearest: 0x80FF4000 has a=128, red
// (255*128+127)/255=128 and green (64*128+127)/255=32, which gives 0x80802000.
std::uint32_t Premultiplied(std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    std::uint32_t out = a << 24;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((argb >> shift) & 0xFF) * a + 127) / 255) << shift;
    return out;
}

// A premultiplied pixel over an opaque one, as the desktop composes a layered window.
std::uint32_t OverOpaque(std::uint32_t premultiplied, std::uint32_t opaque) {
    // Works out s + d*(255-a)/255 per channel, capped at 255, and the result is always opaque:
    // 0x80802000 over 0xFF0000FF keeps 127 of blue, which gives 0xFF80207F.
    const std::uint32_t keep = 255 - (premultiplied >> 24);
    std::uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t s = (premultiplied >> shift) & 0xFF, d = (opaque >> shift) & 0xFF;
        out |= std::min<std::uint32_t>(255, s + (d * keep + 127) / 255) << shift;
    }
    return out;
}

// A plain desktop wallpaper: blue, darker towards the bottom.
std::uint32_t Wallpaper(int y, int height) {
    // Linear blend from the top colour at y=0 towards the bottom colour, in integer maths: with
    // height 100 and y 50, red is 0x3A + (-40*50)/100 = 38.
    const auto mix = [&](int top, int bottom) { return top + (bottom - top) * y / height; };
    return 0xFF000000 | std::uint32_t(mix(0x3A, 0x12)) << 16 | std::uint32_t(mix(0x6E, 0x2C)) << 8 |
           std::uint32_t(mix(0xA5, 0x52));
}

// ---- The window -------------------------------------------------------------------------------

class DockletWindow {
  public:
    DockletWindow(ReferenceHost& host, InstanceId id) : host_(host), id_(id) {
        const HostRect rect = host.RectOf(id);
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        // Starts as the whole screen, and SPI_GETWORKAREA replaces it with the area that excludes
        // the taskbar.
        RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // Where a dock along the bottom of the screen would put it.
        const int x = (work.left + work.right - width) / 2;
        const int y = work.bottom - height - kDockGap;
        // `this` travels as lpCreateParams and Proc stores it on WM_NCCREATE. Because the window
        // is layered, what it shows comes only from UpdateLayeredWindow in Present.
        window_.Reset(CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_APPWINDOW,
                                      kDockletWindowClass, L"Spacegauge",
                                      WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, x, y, width, height,
                                      nullptr, nullptr, class_.instance(), this));
        report_.shown = window_.get() != nullptr;
    }
    // The body runs before the members are destroyed, so GWLP_USERDATA is cleared before
    // OwnedWindow destroys the window, and its last messages fall through to DefWindowProcW.
    ~DockletWindow() {
        // Messages sent while the window is destroyed must not reach a half-destroyed object.
        if (window_.get()) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
    }
    DockletWindow(const DockletWindow&) = delete;
    DockletWindow& operator=(const DockletWindow&) = delete;

    bool created() const { return window_.get() != nullptr; }
    bool closing() const { return closing_; }
    void Show() { ShowWindow(window_.get(), SW_SHOWNOACTIVATE); }

    // A new image from the draw handler, and the caption it set as the title.
    void Redraw() {
        // During a handler, for example while the settings dialog pumps WM_PAINT, the redraw is
        // only marked. RunHandler carries it out once the handler returns.
        if (inHandler_) {
            redrawPending_ = true;
            return;
        }
        redrawPending_ = false;
        const HostBitmap bitmap = host_.Draw(id_);
        // The title is set even when Draw yields no bitmap. The previous image then stays on
        // screen and is not counted.
        SetWindowTextW(window_.get(), host_.Caption(id_).c_str());
        if (!bitmap) return;
        ++report_.images;
        Present(ReadPixels(bitmap.get()));
    }

    WindowModeReport Report() const {
        WindowModeReport report = report_;
        // Reads the title back from the window, so it is the text the window actually holds. The
        // buffer gets room for the terminator and is then cut to the count copied.
        const int length = GetWindowTextLengthW(window_.get());
        report.title.resize(std::size_t(length) + 1);
        report.title.resize(GetWindowTextW(window_.get(), report.title.data(), length + 1));
        return report;
    }

    // The layered window is composed by the desktop, so a copy of its window DC holds nothing
    // of it: the image it was given is composed over a wallpaper instead, as a desktop would.
    bool SaveScreenshot(const std::wstring& path) const {
        // Nothing has been presented yet, so there is no image to compose.
        if (!surface_) return false;
        // For a 200×80 image, the shot is max(264, 360) = 360 wide and 80 + 64 + 36 = 180 tall,
        // and the image sits at left (360-200)/2 = 80.
        const int width = std::max(surface_->width() + 2 * kShotMargin, kShotMinWidth);
        const int height = surface_->height() + 2 * kShotMargin + kShotTitleHeight;
        std::vector<std::uint32_t> pixels(std::size_t(width) * height);
        for (int y = 0; y < height; ++y)
            std::fill_n(pixels.begin() + std::ptrdiff_t(y) * width, width, Wallpaper(y, height));
        const int left = (width - surface_->width()) / 2, top = kShotMargin;
        for (int y = 0; y < surface_->height(); ++y)
            for (int x = 0; x < surface_->width(); ++x) {
                std::uint32_t& under = pixels[std::size_t(top + y) * width + left + x];
                // The surface holds premultiplied pixels, which is the form OverOpaque expects.
                under = OverOpaque(surface_->bits()[std::size_t(y) * surface_->width() + x], under);
            }

        spacegauge::ScopedGpBitmap shot;  // draws straight into `pixels`, which outlive it
        // The stride is width*4 because the rows are packed 32-bit pixels. If creation fails, shot
        // stays empty and the check below returns false.
        GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                  reinterpret_cast<BYTE*>(pixels.data()), shot.out());
        if (!shot) return false;
        // The text box starts 10 pixels below the image, inside the band that kShotMargin and
        // kShotTitleHeight reserve.
        WriteTitle(shot.get(), Report().title,
                   Gdiplus::RectF(0.f, float(top + surface_->height() + 10), float(width),
                                  float(kShotTitleHeight)));
        return SavePng(static_cast<Gdiplus::GpBitmap*>(shot.get()), path);
    }

  private:
    // Messages that come before WM_NCCREATE, or after the destructor has cleared the pointer, go
    // to DefWindowProcW.
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<DockletWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        return self ? self->Handle(window, message, wParam, lParam)
                    : DefWindowProcW(window, message, wParam, lParam);
    }

    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            // Nothing is redrawn here: a click changes the picture only through WM_PAINT or
            // through the loop seeing a served redraw.
            case WM_LBUTTONUP:
                RunHandler([&] {
                    host_.Click(id_);
                    ++report_.clicks;
                });
                return 0;
            case WM_RBUTTONUP:
                // If another handler is running, the Edit is dropped, and the Redraw below only
                // marks a pending redraw.
                RunHandler([&] {
                    host_.Edit(id_);
                    ++report_.edits;
                });
                Redraw();  // the settings may have changed
                return 0;
            // Swallowed so that DefWindowProcW does not act on the right click, which is handled
            // as Edit on WM_RBUTTONUP.
            case WM_CONTEXTMENU:
                return 0;
            case WM_PAINT: {
                PAINTSTRUCT paint;
                // Validates the update region so WM_PAINT stops repeating. The image itself comes
                // from UpdateLayeredWindow, not this DC.
                BeginPaint(window, &paint);
                EndPaint(window, &paint);
                Redraw();
                return 0;
            }
            // Escape only raises closing_, just as WM_CLOSE does, so the window survives until the
            // screenshot is taken.
            case WM_KEYDOWN:
                if (wParam == VK_ESCAPE) closing_ = true;
                return 0;
            case WM_CLOSE:
                closing_ = true;  // the window goes once the loop has taken its screenshot
                return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // The settings dialog is modal and pumps this window's messages: no handler starts while
    // another runs, and redraws wait until it has returned.
    template <typename Fn>
    void RunHandler(Fn&& run) {
        // A nested handler is dropped, not queued.
        if (inHandler_) return;
        inHandler_ = true;
        run();
        inHandler_ = false;
        if (redrawPending_) Redraw();
    }

    void Present(const Pixels& image) {
        // The surface is rebuilt only when the size changes. If the new one fails, surface_ stays
        // null, nothing is shown and SaveScreenshot returns false.
        if (!surface_ || surface_->width() != image.width || surface_->height() != image.height) {
            surface_.reset();
            auto surface = std::make_unique<LayeredSurface>(image.width, image.height);
            if (!surface->ok()) return;
            surface_ = std::move(surface);
        }
        // image.argb must hold width×height pixels, since it fills the DIB row by row.
        std::transform(image.argb.begin(), image.argb.end(), surface_->bits(), &Premultiplied);
        POINT origin{0, 0};
        SIZE size{image.width, image.height};
        // Constant alpha 255 with AC_SRC_ALPHA lets each pixel's own alpha decide transparency.
        // The window keeps its position and takes the image's size.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        UpdateLayeredWindow(window_.get(), nullptr, nullptr, &size, surface_->dc(), &origin, 0,
                            &blend, ULW_ALPHA);
    }

    // Falls back to the generic sans-serif family when Arial is missing, and draws nothing without
    // a graphics context or a font.
    static void WriteTitle(Gdiplus::GpImage* image, const std::wstring& title,
                           const Gdiplus::RectF& box) {
        spacegauge::ScopedGpGraphics g;
        GdipGetImageGraphicsContext(image, g.out());
        spacegauge::ScopedGpFontFamily family;
        if (GdipCreateFontFamilyFromName(L"Arial", nullptr, family.out()) != Gdiplus::Ok)
            GdipGetGenericFontFamilySansSerif(family.out());
        spacegauge::ScopedGpFont font;
        if (family)
            GdipCreateFont(family.get(), 12.f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel,
                           font.out());
        spacegauge::ScopedGpSolidFill brush;
        GdipCreateSolidFill(0xFFFFFFFF, brush.out());
        spacegauge::ScopedGpStringFormat format;
        GdipCreateStringFormat(0, LANG_NEUTRAL, format.out());
        GdipSetStringFormatAlign(format.get(), Gdiplus::StringAlignmentCenter);
        GdipSetTextRenderingHint(g.get(), Gdiplus::TextRenderingHintAntiAliasGridFit);
        const std::wstring text = L"window title: \u201C" + title + L"\u201D";
        if (g && font)
            GdipDrawString(g.get(), text.c_str(), int(text.size()), font.get(), &box, format.get(),
                           brush.get());
    }

    ReferenceHost& host_;
    InstanceId id_;
    RegisteredClass class_{&Proc};  // before the window, so it outlives it
    OwnedWindow window_;
    // Holds the last image presented, which SaveScreenshot composes.
    std::unique_ptr<LayeredSurface> surface_;
    WindowModeReport report_;
    bool inHandler_ = false;
    bool redrawPending_ = false;
    bool closing_ = false;
};

}  // namespace

WindowModeReport RunWindowMode(ReferenceHost& host, InstanceId id,
                               const WindowModeOptions& options) {
    DockletWindow window(host, id);
    // The report then has shown false and no screenshot.
    if (!window.created()) return window.Report();
    // Drawn before Show, so the window first appears with its image.
    window.Redraw();
    window.Show();
    const ULONGLONG start = GetTickCount64();
    // The baseline count: any change after a Pump means the host served a redraw.
    int served = host.redrawsServed();
    while (!window.closing()) {
        DWORD slice = kPumpSliceMs;
        // Zero milliseconds means no time limit.
        if (options.milliseconds) {
            const ULONGLONG elapsed = GetTickCount64() - start;
            if (elapsed >= options.milliseconds) break;
            // The last slice is cut to the time left: with a limit of 120 and 100 already elapsed,
            // the slice is 20.
            slice = DWORD(std::min<ULONGLONG>(slice, options.milliseconds - elapsed));
        }
        // Pump serves a redraw request with a draw whose image it drops; the window then asks
        // for one of its own.
        host.Pump(slice);
        if (host.redrawsServed() != served) {
            served = host.redrawsServed();
            window.Redraw();
        }
    }
    // Taken while the window still exists. The window is destroyed when `window` leaves scope
    // after the screenshot.
    WindowModeReport report = window.Report();
    if (!options.screenshot.empty())
        report.screenshotSaved = window.SaveScreenshot(options.screenshot);
    return report;
}

}  // namespace refhost
