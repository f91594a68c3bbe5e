#pragma once
// A 32-bit DIB section with its top row first: what the window copies and the layered window
// hold their pixels in.
#include <windows.h>

#include <cstdint>

namespace refhost {

// The caller owns the bitmap (DeleteObject); `bits` points at its pixels while it lives.
inline HBITMAP CreateTopDownDib(HDC dc, int width, int height, std::uint32_t** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    *bits = static_cast<std::uint32_t*>(pixels);
    return bitmap;
}

}  // namespace refhost
