/*
 * Copies pixels between a GDI+ bitmap and a vector by locking the whole bitmap over the vector's
 * memory, once the vector's size has been checked against it.
 */
#include "render/bitmap_pixels.h"

namespace spacegauge {
namespace {

using namespace Gdiplus::DllExports;

bool CopyPixels(Gdiplus::GpBitmap* bitmap, std::int32_t width, std::int32_t height,
                std::uint32_t* argb, Gdiplus::ImageLockMode mode) {
    const Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data{};
    data.Width = UINT(width);
    data.Height = UINT(height);
    // Packed rows: 4 bytes a pixel, so a 10-pixel row spans 40 bytes.
    data.Stride = width * 4;
    data.PixelFormat = PixelFormat32bppARGB;
    data.Scan0 = argb;
    // UserInputBuf makes GDI+ use Scan0 as its buffer: a read lock copies in at lock, a write lock
    // copies out at unlock.
    if (GdipBitmapLockBits(bitmap, &all, mode | Gdiplus::ImageLockModeUserInputBuf,
                           PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return false;
    return GdipBitmapUnlockBits(bitmap, &data) == Gdiplus::Ok;
}

bool Holds(const std::vector<std::uint32_t>& argb, std::int32_t width, std::int32_t height) {
    // A 3x2 bitmap needs exactly 6 entries; a zero side fails before any lock.
    return width > 0 && height > 0 && argb.size() == std::size_t(width) * std::size_t(height);
}

}  // namespace

bool ReadPixels(Gdiplus::GpBitmap* bitmap, std::int32_t width, std::int32_t height,
                std::vector<std::uint32_t>& argb) {
    return Holds(argb, width, height) &&
           CopyPixels(bitmap, width, height, argb.data(), Gdiplus::ImageLockModeRead);
}

bool WritePixels(Gdiplus::GpBitmap* bitmap, std::int32_t width, std::int32_t height,
                 const std::vector<std::uint32_t>& argb) {
    // Only read from: a write lock takes its pixels from the buffer.
    return Holds(argb, width, height) &&
           CopyPixels(bitmap, width, height, const_cast<std::uint32_t*>(argb.data()),
                      Gdiplus::ImageLockModeWrite);
}

}  // namespace spacegauge
