/*
 * Feeds hand-built headers to PictureSizeFromHeader and checks the size that each format's fields
 * encode. It also probes PictureTooLarge on both sides of its bound.
 */
#include "render/picture_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spacegauge {
namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    return std::vector<std::uint8_t>(values.begin(), values.end());
}

std::vector<std::uint8_t> Png(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> b =
        Bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    // Appends the width and then the height, most significant byte first, giving the 24 bytes
    // PngSize needs.
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(std::uint8_t(v >> shift));
    return b;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    // Cutting Png(1, 1) to 20 bytes drops the height field.
    bytes.resize(size);
    return bytes;
}

TEST(PictureSizeFromHeader, ReadsEachFormatsOwnField) {
    // The bmp rows put the header size 40 at byte 14, the width 0x80 = 128 at byte 18, and the
    // height at byte 22, which is 0xFFFFFFC0 = -64 when drawn top down.
    const struct {
        const char* name;
        std::vector<std::uint8_t> head;
        // In the cut jpeg, the APP0 length of 4 moves the search to byte 8, the end of the input,
        // so no frame marker is read.
        std::optional<PictureSize> size;
    } cases[] = {
        {"png", Png(6000, 4000), PictureSize{6000, 4000}},
        {"png of the largest size", Png(0xFFFFFFFF, 2), PictureSize{0xFFFFFFFF, 2}},
        {"gif", Bytes({'G', 'I', 'F', '8', '9', 'a', 0x20, 0x4E, 0x10, 0x27}),
         PictureSize{20000, 10000}},
        {"bmp", Bytes({'B', 'M', 0, 0, 0, 0,    0, 0, 0, 0,    0, 0, 0,
                       0,   40,  0, 0, 0, 0x80, 0, 0, 0, 0x40, 0, 0, 0}),
         PictureSize{128, 64}},
        {"bmp drawn top down", Bytes({'B', 'M', 0, 0, 0, 0,    0, 0, 0, 0,    0,    0,    0,
                                      0,   40,  0, 0, 0, 0x80, 0, 0, 0, 0xC0, 0xFF, 0xFF, 0xFF}),
         PictureSize{128, 64}},
        // SOI, an APP0 segment of 4 bytes, then SOF0: precision, height 0x0FA0, width 0x1770.
        {"jpeg",
         Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1, 2, 0xFF, 0xC0, 0, 17, 8, 0x0F, 0xA0, 0x17, 0x70}),
         PictureSize{6000, 4000}},
        {"jpeg cut before its frame", Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1, 2}), std::nullopt},
        {"png too short", Cut(Png(1, 1), 20), std::nullopt},
        {"text", Bytes({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}),
         std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PictureSizeFromHeader(c.head), c.size) << c.name;
    }
}

TEST(PictureTooLarge, DrawsTheLineAtTwoToTheTwentyFifthPixels) {
    EXPECT_FALSE(PictureTooLarge({6000, 4000}));
    EXPECT_FALSE(PictureTooLarge({8192, 4096}));
    // 8192 by 4097 is 2^25 + 8192 pixels, just past the bound.
    EXPECT_TRUE(PictureTooLarge({8192, 4097}));
    EXPECT_TRUE(PictureTooLarge({20000, 20000}));
    EXPECT_TRUE(PictureTooLarge({0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_FALSE(PictureTooLarge({0, 0}));
}

}  // namespace
}  // namespace spacegauge
