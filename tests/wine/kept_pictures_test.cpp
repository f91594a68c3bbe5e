// The pictures the plug-in keeps, asked of this process's own kept pictures: one per file and
// stamp whatever size asks for it, at the largest size asked, and a bound on the bytes they take
// together, not only on how many files there are.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_harness.h"
#include "png_writer.h"
#include "render/kept_pictures.h"

namespace refhost {
namespace {

using spacegauge::Deadline;
using spacegauge::KeptPicture;
using spacegauge::Pictures;
using spacegauge::WantKeptBound;

// Far longer than a local file takes to read and decode; only ends a wait for what never comes.
constexpr DWORD kLongMs = 60000;

class KeptPicturesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = ReferenceHost::HostFolder() + L"kept_pictures\\";
        CreateDirectoryW(folder_.c_str(), nullptr);
    }
    void TearDown() override {
        for (const std::wstring& path : written_) DeleteFileW(path.c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    // A picture of one colour; the name tells the test apart, so that no test finds the
    // pictures another one kept.
    std::wstring Write(const std::wstring& name, int width, int height, std::uint32_t argb) {
        Pixels pixels;
        pixels.width = width;
        pixels.height = height;
        pixels.argb.assign(std::size_t(width) * height, argb);
        const std::wstring path = folder_ + name;
        EXPECT_TRUE(SavePng(BitmapFromPixels(pixels).get(), path));
        written_.push_back(path);
        return path;
    }

    static std::shared_ptr<const KeptPicture> Ask(const std::wstring& path) {
        const auto asked = Pictures().Ask({path}, Deadline(kLongMs));
        EXPECT_TRUE(asked.fresh) << "a local file did not answer";
        return asked.answer;
    }

    static std::size_t Bytes(const std::shared_ptr<const KeptPicture>& picture) {
        return picture ? picture->argb.size() * sizeof(std::uint32_t) : 0;
    }

    GdiplusSession gdiplus_;
    std::wstring folder_;
    std::vector<std::wstring> written_;
};

TEST_F(KeptPicturesTest, AFileIsKeptOnceAtTheLargestSizeAskedAndReadAgainWhenItChanges) {
    const std::wstring path = Write(L"one_for_all_sizes.png", 1200, 800, 0xFFFF0000);
    const auto usual = Ask(path);
    ASSERT_TRUE(usual);
    EXPECT_EQ(usual->keptWidth, spacegauge::kKeptSide);

    WantKeptBound(path, spacegauge::KeptBound(520, 520));
    const auto larger = Ask(path);
    ASSERT_TRUE(larger);
    EXPECT_NE(larger, usual) << "a docklet grown past what is kept gets a larger picture";
    EXPECT_EQ(larger->keptWidth, 1024);
    EXPECT_EQ(larger->keptHeight, 800) << "never more than the picture's own";

    // A smaller docklet, or the dialog's preview, takes the larger one kept: no new decode.
    WantKeptBound(path, spacegauge::KeptBound(128, 128));
    EXPECT_EQ(Ask(path), larger);
    EXPECT_EQ(Pictures().Last({path}), larger);

    // A new stamp is a new picture, still at the largest size asked.
    Write(L"one_for_all_sizes.png", 600, 600, 0xFF00FF00);
    const auto changed = Ask(path);
    ASSERT_TRUE(changed);
    EXPECT_NE(changed, larger);
    EXPECT_EQ(changed->width, 600);
    EXPECT_EQ(changed->keptWidth, 600);
    ASSERT_FALSE(changed->argb.empty());
    EXPECT_EQ(changed->argb[0], 0xFF00FF00u);
}

TEST_F(KeptPicturesTest, ManyLargePicturesKeepNoMoreBytesThanTheBudget) {
    // Each kept at 1024 x 1024, 4 MiB: twelve of them take three times the budget.
    constexpr int kPictures = 12;
    static_assert(kPictures * (std::size_t(4) << 20) > 2 * spacegauge::kKeptBytes);
    std::vector<std::wstring> paths;
    for (int i = 0; i < kPictures; ++i) {
        paths.push_back(Write(L"large_" + std::to_wstring(i) + L".png", 1500, 1500,
                              0xFF000000u | std::uint32_t(i * 20)));
        WantKeptBound(paths.back(), 1024);
        const auto asked = Ask(paths.back());
        ASSERT_TRUE(asked);
        ASSERT_EQ(asked->keptWidth, 1024) << "kept at the size asked";
        std::size_t kept = 0;
        for (const std::wstring& path : paths) kept += Bytes(Pictures().Last({path}));
        EXPECT_LE(kept, spacegauge::kKeptBytes) << "after " << i + 1 << " pictures";
    }
    // Those asked last are the ones kept.
    EXPECT_TRUE(Pictures().Last({paths.back()}));
    EXPECT_TRUE(Pictures().Last({paths[kPictures - 2]}));
    EXPECT_FALSE(Pictures().Last({paths.front()}));
}

}  // namespace
}  // namespace refhost
