/*
 * Reads the width and height that PNG, GIF, BMP and JPEG headers state, so that a picture can be
 * judged too large before it is decoded. Each reader checks its own leading bytes and returns
 * nullopt on a mismatch or on input that is too short. PictureTooLarge then applies the pixel
 * bound to the size.
 */
#include "render/picture_limits.h"

namespace spacegauge {
namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint32_t BigEndian16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 8 | p[1];
}
std::uint32_t LittleEndian16(const std::uint8_t* p) {
    return std::uint32_t(p[1]) << 8 | p[0];
}
std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

std::optional<PictureSize> PngSize(std::span<const std::uint8_t> b) {
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The 24 bytes are the 8-byte signature, the chunk length, IHDR at 12 to 15, the width at 16
    // and the height at 20, both big-endian.
    if (b.size() < 24) return std::nullopt;
    for (int i = 0; i < 8; ++i)
        if (b[i] != kSignature[i]) return std::nullopt;
    if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return std::nullopt;
    return PictureSize{BigEndian32(&b[16]), BigEndian32(&b[20])};
}

std::optional<PictureSize> GifSize(std::span<const std::uint8_t> b) {
    if (b.size() < 10 || b[0] != 'G' || b[1] != 'I' || b[2] != 'F') return std::nullopt;
    // These are little-endian 16-bit fields; the bytes 0x20 0x4E give 20000.
    return PictureSize{LittleEndian16(&b[6]), LittleEndian16(&b[8])};
}

std::optional<PictureSize> BmpSize(std::span<const std::uint8_t> b) {
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
    const std::uint32_t header = LittleEndian32(&b[14]);
    // A 12-byte header keeps 16-bit sizes at 18 and 20. Any other header size is read as signed
    // 32-bit fields.
    if (header == 12) return PictureSize{LittleEndian16(&b[18]), LittleEndian16(&b[20])};
    // Height is negative for a top-down bitmap.
    const auto width = std::int32_t(LittleEndian32(&b[18]));
    const auto height = std::int32_t(LittleEndian32(&b[22]));
    // The value is negated through int64 so that INT32_MIN becomes 2147483648, which still fits in
    // uint32.
    return PictureSize{std::uint32_t(width < 0 ? -std::int64_t(width) : width),
                       std::uint32_t(height < 0 ? -std::int64_t(height) : height)};
}

// The first start-of-frame marker says the size; the markers before it are skipped by length.
std::optional<PictureSize> JpegSize(std::span<const std::uint8_t> b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const std::uint32_t length = BigEndian16(&b[at + 2]);
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (at + 9 > b.size()) return std::nullopt;
            // The frame header stores the height before the width: the height is at at+5 and the
            // width at at+7.
            return PictureSize{BigEndian16(&b[at + 7]), BigEndian16(&b[at + 5])};
        }
        // The length counts its own two bytes but not the marker, so the next marker is at at + 2
        // + length. A length below 2 would not move forward, so it ends the search.
        if (length < 2) return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureSize> PictureSizeFromHeader(std::span<const std::uint8_t> head) {
    // Each reader requires a different first byte, so at most one of them can match.
    for (const auto reader : {&PngSize, &GifSize, &BmpSize, &JpegSize})
        if (const auto size = reader(head)) return size;
    return std::nullopt;
}

bool PictureTooLarge(const PictureSize& size) {
    // In 64 bits even 0xFFFFFFFF squared cannot overflow. Exactly 2^25 pixels, such as 8192 by
    // 4096, is still allowed.
    return std::uint64_t(size.width) * size.height > kMaxPicturePixels;
}

}  // namespace spacegauge
