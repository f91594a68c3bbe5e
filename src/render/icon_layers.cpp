#include "render/icon_layers.h"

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

}  // namespace

DockletIcon::Taken DockletIcon::Take(const std::wstring& icon, const std::wstring& fallback,
                                     std::int32_t width, std::int32_t height,
                                     const Deadline& deadline) {
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > kMaxIconLayerPixels) return {};
    const PictureKey key{icon, KeptBound(width, height)};
    const Asked<KeptPicture> asked = Pictures().Ask(key, deadline);
    std::shared_ptr<const KeptPicture> picture = asked.answer;
    // The default icon sits beside the dock: at hand, as a rule.
    if (!IsFile(picture)) {
        picture = Pictures().Ask({fallback, key.bound}, deadline).answer;
        if (!IsFile(picture)) picture = nullptr;
    }
    Taken taken;
    if (!asked.fresh) {
        // One watcher per docklet: only its latest draw needs to hear of the answer.
        taken.whenReplaced = [key, drawn = picture, slot = static_cast<const void*>(this)](
                                 std::function<void()> replaced) {
            Pictures().WhenAnswered(
                key,
                [drawn,
                 replaced = std::move(replaced)](const std::shared_ptr<const KeptPicture>& answer) {
                    if (IsFile(answer) && answer != drawn) replaced();
                },
                slot);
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
