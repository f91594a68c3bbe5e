#pragma once
// Scoped owners for every kind of Windows, GDI and GDI+ handle the plug-in holds, and for its
// locks: one template, one name per kind saying which API it belongs to (Gdi for GDI objects,
// Gp for GDI+ objects), and for what a scope sets up and takes down again (a lock, COM, GDI+,
// a value). Each owner is non-copyable and releases in its destructor.
#include <windows.h>
#include <gdiplus.h>
#include <objbase.h>
#include <objidl.h>

#include <utility>

namespace spacegauge {

// Handle is the type held; Traits::Release frees it and Traits::Valid tells a handle from
// the kind's "none" values.
template <typename Handle, typename Traits>
class ScopedResource {
  public:
    ScopedResource() = default;
    explicit ScopedResource(Handle handle) : handle_(Traits::Valid(handle) ? handle : Handle{}) {}
    ~ScopedResource() { reset(); }
    ScopedResource(ScopedResource&& other) noexcept : handle_(other.release()) {}
    ScopedResource& operator=(ScopedResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ScopedResource(const ScopedResource&) = delete;
    ScopedResource& operator=(const ScopedResource&) = delete;

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != Handle{}; }
    Handle release() { return std::exchange(handle_, Handle{}); }
    void reset(Handle handle = Handle{}) {
        if (handle_ != Handle{}) Traits::Release(handle_);
        handle_ = Traits::Valid(handle) ? handle : Handle{};
    }
    // For a creating call's output argument; releases what was held before.
    Handle* out() {
        reset();
        return &handle_;
    }

  private:
    Handle handle_{};
};

// Release through a function; only the null value means "none".
template <typename Handle, auto Free>
struct FreedBy {
    static bool Valid(Handle handle) { return handle != Handle{}; }
    static void Release(Handle handle) { Free(handle); }
};

// ---- Kernel ---------------------------------------------------------------------------------

// CreateFile answers INVALID_HANDLE_VALUE where other calls answer null: both hold nothing.
struct KernelHandleTraits {
    static bool Valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Release(HANDLE handle) { CloseHandle(handle); }
};
using ScopedHandle = ScopedResource<HANDLE, KernelHandleTraits>;

// FindFirstFile's search: closed by FindClose, not CloseHandle.
struct FindHandleTraits {
    static bool Valid(HANDLE handle) { return KernelHandleTraits::Valid(handle); }
    static void Release(HANDLE handle) { FindClose(handle); }
};
using ScopedFindHandle = ScopedResource<HANDLE, FindHandleTraits>;

inline void FreeModuleHandle(HMODULE module) {
    FreeLibrary(module);
}
using ScopedModule = ScopedResource<HMODULE, FreedBy<HMODULE, &FreeModuleHandle>>;  // LoadLibrary

// CreateActCtx answers INVALID_HANDLE_VALUE when it fails.
struct ActCtxTraits {
    static bool Valid(HANDLE context) {
        return context != nullptr && context != INVALID_HANDLE_VALUE;
    }
    static void Release(HANDLE context) { ReleaseActCtx(context); }
};
using ScopedActCtx = ScopedResource<HANDLE, ActCtxTraits>;

// A critical section, the lock every Windows version the plug-in loads on has (slim
// reader/writer locks start with Vista). Made and deleted with its owner.
class CriticalSection {
  public:
    CriticalSection() { InitializeCriticalSection(&section_); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Lock() { EnterCriticalSection(&section_); }
    void Unlock() { LeaveCriticalSection(&section_); }

  private:
    CRITICAL_SECTION section_;
};

class ScopedLock {
  public:
    explicit ScopedLock(CriticalSection& lock) : lock_(lock) { lock_.Lock(); }
    ~ScopedLock() { lock_.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

  private:
    CriticalSection& lock_;
};

// Sets a value for one scope, and puts the one before back at its end.
template <typename T>
class ValueScope {
  public:
    ValueScope(T& variable, T value)
        : variable_(variable), before_(std::exchange(variable, value)) {}
    ~ValueScope() { variable_ = before_; }
    ValueScope(const ValueScope&) = delete;
    ValueScope& operator=(const ValueScope&) = delete;
    const T& before() const { return before_; }

  private:
    T& variable_;
    const T before_;
};

// ---- User and GDI ---------------------------------------------------------------------------

inline void DeleteGdiObject(HGDIOBJ object) {
    DeleteObject(object);
}
template <typename GdiObject>
using ScopedGdiObject = ScopedResource<GdiObject, FreedBy<GdiObject, &DeleteGdiObject>>;
using ScopedGdiFont = ScopedGdiObject<HFONT>;
using ScopedGdiBrush = ScopedGdiObject<HBRUSH>;
using ScopedGdiPen = ScopedGdiObject<HPEN>;

inline void DestroyIconHandle(HICON icon) {
    DestroyIcon(icon);
}
using ScopedIcon = ScopedResource<HICON, FreedBy<HICON, &DestroyIconHandle>>;

inline void DestroyWindowHandle(HWND window) {
    DestroyWindow(window);
}
using ScopedWindow = ScopedResource<HWND, FreedBy<HWND, &DestroyWindowHandle>>;

// A DC from GetDC, given back to its window.
class ScopedWindowDC {
  public:
    explicit ScopedWindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~ScopedWindowDC() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    ScopedWindowDC(const ScopedWindowDC&) = delete;
    ScopedWindowDC& operator=(const ScopedWindowDC&) = delete;
    HDC get() const { return dc_; }

  private:
    HWND window_;
    HDC dc_;
};

// BeginPaint/EndPaint.
class ScopedPaint {
  public:
    explicit ScopedPaint(HWND window) : window_(window) { BeginPaint(window, &paint_); }
    ~ScopedPaint() { EndPaint(window_, &paint_); }
    ScopedPaint(const ScopedPaint&) = delete;
    ScopedPaint& operator=(const ScopedPaint&) = delete;
    HDC dc() const { return paint_.hdc; }

  private:
    HWND window_;
    PAINTSTRUCT paint_{};
};

// An object selected into a DC for one scope; the previous one goes back at the end.
class ScopedSelect {
  public:
    ScopedSelect(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~ScopedSelect() { SelectObject(dc_, previous_); }
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

// An activation context made current for one scope; does nothing for a null context.
class ScopedActivation {
  public:
    explicit ScopedActivation(HANDLE context) {
        if (context && !ActivateActCtx(context, &cookie_)) cookie_ = 0;
    }
    ~ScopedActivation() {
        if (cookie_) DeactivateActCtx(0, cookie_);
    }
    ScopedActivation(const ScopedActivation&) = delete;
    ScopedActivation& operator=(const ScopedActivation&) = delete;

  private:
    ULONG_PTR cookie_ = 0;
};

// ---- COM ------------------------------------------------------------------------------------

// COM on the calling thread for one scope. Uninitialised only when this owner's initialisation
// succeeded: a thread already in another apartment keeps it as it was.
class ComApartment {
  public:
    explicit ComApartment(DWORD flags) : initialized_(SUCCEEDED(CoInitializeEx(nullptr, flags))) {}
    ~ComApartment() {
        if (initialized_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool initialized() const { return initialized_; }

  private:
    const bool initialized_;
};

inline void ReleaseComStream(IStream* stream) {
    stream->Release();
}
using ScopedComStream = ScopedResource<IStream*, FreedBy<IStream*, &ReleaseComStream>>;

// ---- GDI+ -----------------------------------------------------------------------------------

// GDI+ started for one scope. GDI+ counts its start-ups, so one started inside another's (the
// dock's, a worker's) leaves the other's as it was.
class GdiplusSession {
  public:
    GdiplusSession() {
        const Gdiplus::GdiplusStartupInput input;
        started_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession() {
        if (started_) Gdiplus::GdiplusShutdown(token_);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool started() const { return started_; }

  private:
    ULONG_PTR token_ = 0;
    bool started_ = false;
};

inline void DisposeGpImage(Gdiplus::GpImage* image) {
    Gdiplus::DllExports::GdipDisposeImage(image);
}
inline void DeleteGpGraphics(Gdiplus::GpGraphics* graphics) {
    Gdiplus::DllExports::GdipDeleteGraphics(graphics);
}
inline void DeleteGpBrush(Gdiplus::GpBrush* brush) {
    Gdiplus::DllExports::GdipDeleteBrush(brush);
}
inline void DeleteGpFontFamily(Gdiplus::GpFontFamily* family) {
    Gdiplus::DllExports::GdipDeleteFontFamily(family);
}
inline void DeleteGpFont(Gdiplus::GpFont* font) {
    Gdiplus::DllExports::GdipDeleteFont(font);
}
inline void DeleteGpStringFormat(Gdiplus::GpStringFormat* format) {
    Gdiplus::DllExports::GdipDeleteStringFormat(format);
}

template <typename GpObject, auto Free>
using ScopedGpObject = ScopedResource<GpObject*, FreedBy<GpObject*, Free>>;
using ScopedGpImage = ScopedGpObject<Gdiplus::GpImage, &DisposeGpImage>;
using ScopedGpBitmap = ScopedGpObject<Gdiplus::GpBitmap, &DisposeGpImage>;
using ScopedGpGraphics = ScopedGpObject<Gdiplus::GpGraphics, &DeleteGpGraphics>;
using ScopedGpBrush = ScopedGpObject<Gdiplus::GpBrush, &DeleteGpBrush>;
using ScopedGpSolidFill = ScopedGpObject<Gdiplus::GpSolidFill, &DeleteGpBrush>;
using ScopedGpFontFamily = ScopedGpObject<Gdiplus::GpFontFamily, &DeleteGpFontFamily>;
using ScopedGpFont = ScopedGpObject<Gdiplus::GpFont, &DeleteGpFont>;
using ScopedGpStringFormat = ScopedGpObject<Gdiplus::GpStringFormat, &DeleteGpStringFormat>;

}  // namespace spacegauge
