#include "render/docklet_icon.h"

#include "render/bitmap_pixels.h"

namespace spacegauge {
namespace {

using namespace Gdiplus::DllExports;

// The same calls a draw makes before its label: the transparent fill, then the picture stretched
// over the whole image; so the layer holds, pixel for pixel, what the draw would have there.
std::vector<std::uint32_t> StretchOverFill(const KeptPicture& picture, std::int32_t width,
                                           std::int32_t height) {
    const ScopedGpBitmap source = BitmapOverKeptPixels(picture);
    ScopedGpBitmap layer;
    GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB, nullptr, layer.out());
    if (!source || !layer) return {};
    {
        ScopedGpGraphics graphics;
        GdipGetImageGraphicsContext(layer.get(), graphics.out());
        ScopedGpSolidFill brush;
        GdipCreateSolidFill(0x00000000, brush.out());
        if (!graphics || !brush) return {};
        GdipFillRectangleI(graphics.get(), brush.get(), 0, 0, width, height);
        if (GdipDrawImageRectI(graphics.get(), source.get(), 0, 0, width, height) != Gdiplus::Ok)
            return {};
    }
    std::vector<std::uint32_t> argb(std::size_t(width) * std::size_t(height));
    if (!ReadPixels(layer.get(), width, height, argb)) return {};
    return argb;
}

bool IsFile(const std::shared_ptr<const KeptPicture>& picture) {
    return picture && picture->stamp.isFile;
}

// What a draw shows from the answers of its icon and of the default icon.
std::shared_ptr<const KeptPicture> ShownOf(const std::shared_ptr<const KeptPicture>& own,
                                           const std::shared_ptr<const KeptPicture>& fallback) {
    if (IsFile(own)) return own;
    if (IsFile(fallback)) return fallback;
    return nullptr;
}

// What a draw went without, and what it showed instead.
struct Awaited {
    std::wstring icon, fallback;
    std::shared_ptr<const KeptPicture> drawn;
    std::int32_t bound = 0;
    // One watcher per docklet and key: only its latest draw needs to hear of the answer.
    const void* iconSlot = nullptr;
    const void* fallbackSlot = nullptr;
};

// A picture kept smaller than the draw asked is asked for once more, once the question out
// has answered: that question may have been asked before the docklet grew.
void WatchIcon(const Awaited& awaited, std::function<void()> replaced, bool askAgain) {
    Pictures().WhenAnswered(
        {awaited.icon},
        [awaited, replaced, askAgain](const std::shared_ptr<const KeptPicture>& answer) {
            if (askAgain && IsFile(answer) && !KeptCovers(*answer, awaited.bound)) {
                Pictures().Begin({{awaited.icon}});
                WatchIcon(awaited, replaced, false);
                return;
            }
            if (ShownOf(answer, Pictures().Last({awaited.fallback})) != awaited.drawn) replaced();
        },
        awaited.iconSlot);
}

void WatchFallback(const Awaited& awaited, std::function<void()> replaced) {
    Pictures().WhenAnswered(
        {awaited.fallback},
        [awaited, replaced](const std::shared_ptr<const KeptPicture>& answer) {
            if (ShownOf(Pictures().Last({awaited.icon}), answer) != awaited.drawn) replaced();
        },
        awaited.fallbackSlot);
}

}  // namespace

DockletIcon::Asking DockletIcon::Ask(const std::wstring& icon, const std::wstring& fallback) {
    // The size is not known yet: a docklet is drawn at the size of its last draw as a rule.
    WantKeptBound(icon, bound_);
    // The default icon is asked at once only when it may stand in: an icon whose file was
    // there last time costs a draw one look at a drive, not two.
    if (IsFile(Pictures().Last({icon}))) return {icon, fallback, Pictures().Begin({{icon}})};
    return {icon, fallback, Pictures().Begin({{icon}, {fallback}})};
}

DockletIcon::Taken DockletIcon::Take(const Asking& asking, std::int32_t width, std::int32_t height,
                                     const Deadline& deadline) {
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > kMaxIconLayerPixels) return {};
    bound_ = KeptBound(width, height);
    WantKeptBound(asking.icon, bound_);
    // A picture of the icon kept smaller than this size is not waited for: a stretch of it
    // shows at once.
    const std::shared_ptr<const KeptPicture> kept = Pictures().Last({asking.icon});
    const bool growing = IsFile(kept) && !KeptCovers(*kept, bound_);
    std::vector<Asked<KeptPicture>> asked =
        Pictures().Await(asking.questions, growing ? Deadline::Passed() : deadline);
    std::shared_ptr<const KeptPicture> own = asked[0].answer;
    // The kept pictures may have let go of the one this docklet shows: never the default icon
    // in its place.
    if (!own && picture_ && picture_->path == asking.icon) own = picture_;
    // The icon's file has gone since the last draw: the default icon in what is left.
    if (asked.size() < 2)
        asked.push_back(IsFile(own) ? Asked<KeptPicture>{}
                                    : Pictures().Ask({asking.fallback}, deadline));
    const std::shared_ptr<const KeptPicture> picture = ShownOf(own, asked[1].answer);
    const bool iconAwaited = !asked[0].fresh || (IsFile(own) && !KeptCovers(*own, bound_));
    const bool fallbackAwaited = !IsFile(own) && !asked[1].fresh;
    Taken taken;
    if (iconAwaited || fallbackAwaited) {
        taken.whenReplaced =
            [awaited = Awaited{asking.icon, asking.fallback, picture, bound_, this, &bound_},
             iconAwaited, fallbackAwaited](std::function<void()> replaced) {
                if (iconAwaited) WatchIcon(awaited, replaced, true);
                if (fallbackAwaited) WatchFallback(awaited, replaced);
            };
    }
    if (!picture || picture->argb.empty()) {
        picture_ = picture;
        layer_.reset();
        taken.layer = std::make_shared<const IconLayer>(IconLayer{width, height, {}});
        return taken;
    }
    if (picture != picture_ || !layer_ || layer_->width != width || layer_->height != height) {
        picture_ = picture;
        layer_ = std::make_shared<const IconLayer>(
            IconLayer{width, height, StretchOverFill(*picture, width, height)});
    }
    taken.layer = layer_;
    return taken;
}

}  // namespace spacegauge
