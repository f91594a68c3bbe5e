#include "dialog/window_dpi.h"

#include <string>

#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

// Windows 8.1 (shcore.dll) and Windows 10 1607 (user32.dll).
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using GetWindowDpiAwarenessContextFunction = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
using SetThreadDpiAwarenessContextFunction = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

template <typename Function>
Function Find(HMODULE module, const char* name) {
    const FARPROC found = module ? GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

// The calling thread takes the window's DPI awareness for one scope, so that the system answers
// for that window. Where there are no per-thread awareness contexts, the thread's awareness is
// the process's, which the window has too.
class WindowDpiAwareness {
  public:
    explicit WindowDpiAwareness(HWND window) {
        const HMODULE user32 = GetModuleHandleW(L"user32.dll");
        const auto windowContext =
            Find<GetWindowDpiAwarenessContextFunction>(user32, "GetWindowDpiAwarenessContext");
        set_ = Find<SetThreadDpiAwarenessContextFunction>(user32, "SetThreadDpiAwarenessContext");
        if (windowContext && set_) previous_ = set_(windowContext(window));
    }
    ~WindowDpiAwareness() {
        if (previous_) set_(previous_);
    }
    WindowDpiAwareness(const WindowDpiAwareness&) = delete;
    WindowDpiAwareness& operator=(const WindowDpiAwareness&) = delete;

  private:
    SetThreadDpiAwarenessContextFunction set_ = nullptr;
    DPI_AWARENESS_CONTEXT previous_ = nullptr;
};

// From the system folder only, never from beside the host.
ScopedModule LoadSystemLibrary(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = L"";
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return ScopedModule();
    return ScopedModule(LoadLibraryW((std::wstring(folder) + L"\\" + name).c_str()));
}

}  // namespace

int ScreenDpi() {
    const ScopedWindowDC screen(nullptr);
    const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSY);
    return dpi > 0 ? dpi : 96;
}

int WindowDpiOnMonitor(HWND window, HMONITOR monitor) {
    const WindowDpiAwareness awareness(window);
    const ScopedModule shcore = LoadSystemLibrary(L"shcore.dll");
    const auto dpiForMonitor = Find<GetDpiForMonitorFunction>(shcore.get(), "GetDpiForMonitor");
    UINT dpiX = 0, dpiY = 0;
    if (dpiForMonitor && SUCCEEDED(dpiForMonitor(monitor, kEffectiveDpi, &dpiX, &dpiY)) &&
        dpiY > 0) {
        return static_cast<int>(dpiY);
    }
    return ScreenDpi();
}

}  // namespace spacegauge
