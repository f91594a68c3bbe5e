#include "render/kept_pictures.h"

#include <algorithm>
#include <bit>
#include <map>

#include "render/bitmap_pixels.h"

namespace spacegauge {
namespace {

using namespace Gdiplus::DllExports;

// The decoded picture at the kept size, scaled with the quality a stretch from it wants.
void Keep(Gdiplus::GpBitmap* decoded, std::int32_t bound, KeptPicture& kept) {
    const std::int32_t width = std::min(kept.width, bound);
    const std::int32_t height = std::min(kept.height, bound);
    std::vector<std::uint32_t> argb(std::size_t(width) * std::size_t(height));
    if (width == kept.width && height == kept.height) {
        if (!ReadPixels(decoded, width, height, argb)) return;
    } else {
        ScopedGpBitmap scaled;
        GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB, nullptr,
                                  scaled.out());
        if (!scaled) return;
        {
            ScopedGpGraphics graphics;
            GdipGetImageGraphicsContext(scaled.get(), graphics.out());
            if (!graphics) return;
            GdipSetInterpolationMode(graphics.get(), Gdiplus::InterpolationModeHighQualityBicubic);
            GdipSetPixelOffsetMode(graphics.get(), Gdiplus::PixelOffsetModeHighQuality);
            if (GdipDrawImageRectI(graphics.get(), decoded, 0, 0, width, height) != Gdiplus::Ok)
                return;
        }
        if (!ReadPixels(scaled.get(), width, height, argb)) return;
    }
    kept.keptWidth = width;
    kept.keptHeight = height;
    kept.bound = bound;
    kept.argb = std::move(argb);
}

// The processor's part: no drive is touched here. GDI+ runs under a start-up of its own: the
// dock may shut its own down at any time after finalization, and a decode that outlives it
// must neither use nor dispose of objects of a GDI+ that has gone.
KeptPicture Decode(KeptPicture kept, PictureBytes& bytes, std::int32_t bound) {
    const GdiplusSession gdiplus;
    if (!gdiplus.started()) return kept;
    const DecodedPicture picture = DecodePictureBytes(bytes);
    kept.outcome = picture.outcome;
    if (!picture.bitmap) return kept;
    kept.width = std::int32_t(picture.width);
    kept.height = std::int32_t(picture.height);
    if (kept.width > 0 && kept.height > 0) Keep(picture.bitmap.get(), bound, kept);
    if (kept.argb.empty()) kept.outcome = PictureOutcome::NotAPicture;
    return kept;
}

// The largest bound asked of each file past the usual one; the usual one goes without saying,
// so only files that zoomed docklets draw are here, a handful.
struct WantedBounds {
    CriticalSection lock;
    std::map<std::wstring, std::int32_t> bounds;  // guarded by lock
};

WantedBounds& Wanted() {
    // Never destroyed, like the pictures: a read stuck on a share at process exit asks it.
    static auto* wanted = new WantedBounds;
    return *wanted;
}

std::int32_t WantedBound(const std::wstring& path) {
    WantedBounds& wanted = Wanted();
    ScopedLock hold(wanted.lock);
    const auto found = wanted.bounds.find(path);
    return found == wanted.bounds.end() ? kKeptSide : found->second;
}

// The drive's part: the stamp, and the bytes when the stamp is new or the picture kept is
// smaller than a docklet now asks.
void Work(const PictureKey& key, std::shared_ptr<const KeptPicture> last,
          PictureQuestions::Reply reply) {
    KeptPicture kept;
    kept.path = key.path;
    kept.stamp = StampOf(key.path);
    // Taken once the stamp is in: a docklet that grew while the drive was late is served.
    const std::int32_t bound = WantedBound(key.path);
    if (last && last->stamp == kept.stamp && KeptCovers(*last, bound)) {
        reply(std::move(last));
        return;
    }
    if (!kept.stamp.isFile) {
        reply(std::move(kept));
        return;
    }
    // Only the stamp tells how promptly the drive answers: a large file's bytes take long on
    // the fastest disk.
    Workers().QuestionAnswered(WorkerKey::OfPath(key.path));
    auto bytes = std::make_shared<PictureBytes>(ReadPictureFile(key.path));
    auto replying = std::make_shared<PictureQuestions::Reply>(std::move(reply));
    Workers().Run(WorkerKey::Processor(),
                  [kept = std::move(kept), bytes, replying, bound]() mutable {
                      (*replying)(Decode(std::move(kept), *bytes, bound));
                  });
}

}  // namespace

ScopedGpBitmap BitmapOverKeptPixels(const KeptPicture& picture) {
    ScopedGpBitmap bitmap;
    if (picture.argb.empty()) return bitmap;
    GdipCreateBitmapFromScan0(
        picture.keptWidth, picture.keptHeight, picture.keptWidth * 4, PixelFormat32bppARGB,
        reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(picture.argb.data())), bitmap.out());
    return bitmap;
}

std::int32_t KeptBound(std::int32_t width, std::int32_t height) {
    const std::int32_t side = std::clamp(std::max(width, height), 0, kMaxKeptSide);
    return std::max(kKeptSide, std::int32_t(std::bit_ceil(std::uint32_t(side))));
}

void WantKeptBound(const std::wstring& path, std::int32_t bound) {
    if (bound <= kKeptSide) return;
    WantedBounds& wanted = Wanted();
    ScopedLock hold(wanted.lock);
    // Past as many files as are kept, the bounds start afresh: each docklet asks its own again
    // at its next draw.
    if (wanted.bounds.size() >= kKeptFiles && !wanted.bounds.contains(path)) wanted.bounds.clear();
    std::int32_t& largest = wanted.bounds[path];
    largest = std::max(largest, bound);
}

bool KeptCovers(const KeptPicture& picture, std::int32_t bound) {
    return picture.argb.empty() || picture.bound >= bound ||
           (picture.keptWidth == picture.width && picture.keptHeight == picture.height);
}

PictureQuestions& Pictures() {
    // Never destroyed: a read stuck on a share at process exit still answers into it.
    static auto* pictures = new PictureQuestions(
        Workers(), WorkerOfPathIn(&PictureKey::path), &Work, kKeptFiles, JobKind::Question,
        [](const KeptPicture& picture) {
            return picture.argb.size() * sizeof(std::uint32_t) +
                   picture.path.size() * sizeof(wchar_t);
        },
        kKeptBytes);
    return *pictures;
}

}  // namespace spacegauge
