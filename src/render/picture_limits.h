#pragma once
// Which picture files the plug-in decodes at all. A decoded picture takes four bytes a pixel
// in one block, and a 32-bit dock has little room for it: a picture past these bounds is not
// decoded, and shows as one that cannot be. Portable.
#include <cstdint>
#include <optional>
#include <span>

namespace spacegauge {

// 128 MiB: far more than any icon, and than a photo's file.
constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t(128) << 20;
// 2^25 pixels (8192 x 4096, a 128 MiB decode): a 24-megapixel photo still decodes.
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t(1) << 25;

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The size a PNG, GIF, BMP or JPEG file states in its first bytes; nullopt when the bytes are
// none of these or too short to tell.
std::optional<PictureSize> PictureSizeFromHeader(std::span<const std::uint8_t> head);

bool PictureTooLarge(const PictureSize& size);

}  // namespace spacegauge
