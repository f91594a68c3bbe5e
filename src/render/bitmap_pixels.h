#pragma once
// A GDI+ bitmap's pixels as plain memory, 32bpp ARGB row by row: what the plug-in keeps
// between draws and hands across threads instead of GDI+ objects.
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>
#include <vector>

namespace spacegauge {

// The whole bitmap (width x height) into `argb`, which must hold that many pixels.
bool ReadPixels(Gdiplus::GpBitmap* bitmap, std::int32_t width, std::int32_t height,
                std::vector<std::uint32_t>& argb);
// `argb` (width x height pixels) into the whole bitmap.
bool WritePixels(Gdiplus::GpBitmap* bitmap, std::int32_t width, std::int32_t height,
                 const std::vector<std::uint32_t>& argb);

}  // namespace spacegauge
