#include "render/icon_layers.h"

#include "label/volume_path.h"
#include "render/bitmap_pixels.h"
#include "win32/error_mode.h"
#include "win32/plugin_lifetime.h"

namespace spacegauge {
namespace {

using namespace Gdiplus::DllExports;

// How long a draw waits for a picture whose file is in to be decoded: the pixels a picture may
// have are bounded (picture_limits.h), and so is the time.
constexpr DWORD kDecodeWaitMs = 20000;

// The worker a path's questions run on: one per drive or share, so that one that stalls holds
// up no other.
std::string WorkerFor(const std::wstring& path) {
    return "icon " + PathRoot(PathKeyText(path));
}

// The same calls a draw makes before its label: the transparent fill, then the picture stretched
// over the whole image; so the layer holds, pixel for pixel, what the draw would have there.
std::vector<std::uint32_t> StretchOverFill(Gdiplus::GpBitmap* picture, std::int32_t width,
                                           std::int32_t height) {
    ScopedGpBitmap layer;
    GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB, nullptr, layer.out());
    if (!layer) return {};
    {
        ScopedGpGraphics graphics;
        GdipGetImageGraphicsContext(layer.get(), graphics.out());
        ScopedGpSolidFill brush;
        GdipCreateSolidFill(0x00000000, brush.out());
        if (!graphics || !brush) return {};
        GdipFillRectangleI(graphics.get(), brush.get(), 0, 0, width, height);
        if (GdipDrawImageRectI(graphics.get(), picture, 0, 0, width, height) != Gdiplus::Ok)
            return {};
    }
    std::vector<std::uint32_t> argb(std::size_t(width) * std::size_t(height));
    if (!ReadPixels(layer.get(), width, height, argb)) return {};
    return argb;
}

}  // namespace

std::shared_ptr<const IconLayer> MakeIconLayer(const std::wstring& icon,
                                               const std::wstring& fallback, std::int32_t width,
                                               std::int32_t height,
                                               const std::shared_ptr<const IconLayer>& previous,
                                               std::atomic<bool>* read) {
    // An empty card reader must not make Windows ask for a disk.
    const CriticalErrorBoxesOff quiet;
    auto layer = std::make_shared<IconLayer>();
    layer->requested = icon;
    layer->width = width;
    layer->height = height;
    layer->path = icon;
    layer->stamp = StampOf(icon);
    if (!layer->stamp.isFile) {
        layer->path = fallback;
        layer->stamp = StampOf(fallback);
    }
    if (previous && previous->path == layer->path && previous->stamp == layer->stamp &&
        previous->width == width && previous->height == height) {
        if (previous->requested == icon) return previous;
        layer->argb = previous->argb;
        return layer;
    }
    if (!layer->stamp.isFile || width <= 0 || height <= 0 ||
        std::int64_t(width) * height > kMaxIconLayerPixels)
        return layer;
    const DecodedPicture picture = DecodePictureFile(layer->path, read);
    // The file may have taken long enough for the dock to have finalized the plug-in and shut
    // GDI+ down meanwhile.
    if (picture.bitmap && !PluginClosed())
        layer->argb = StretchOverFill(picture.bitmap.get(), width, height);
    return layer;
}

LegacyAsked<IconLayers::Answer> IconLayers::Ask(const std::string& key, const std::wstring& icon,
                                                const std::wstring& fallback, std::int32_t width,
                                                std::int32_t height, const Patience& patience) {
    const std::shared_ptr<const Answer> last = questions_.Last<Answer>(key);
    const std::shared_ptr<const IconLayer> previous = last ? last->layer : nullptr;
    return questions_.Ask(
        Question<Answer>{key, WorkerFor(icon),
                         [icon, fallback, width, height, previous, key, decoding = decoding_] {
                             const auto read = std::make_shared<std::atomic<bool>>(false);
                             {
                                 ScopedLock hold(decoding->lock);
                                 decoding->read[key] = read;
                             }
                             Answer answer{MakeIconLayer(icon, fallback, width, height, previous,
                                                         read.get())};
                             ScopedLock hold(decoding->lock);
                             if (decoding->read[key] == read) decoding->read.erase(key);
                             return answer;
                         }},
        patience);
}

IconLayers::Taken IconLayers::Take(const std::string& key, const std::wstring& icon,
                                   const std::wstring& fallback, std::int32_t width,
                                   std::int32_t height, const Patience& patience) {
    // An answer that came in time may still be one asked for another icon or size before:
    // then ask once more for this one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        LegacyAsked<Answer> asked = Ask(key, icon, fallback, width, height, patience);
        // The file is in: a large picture still takes the processor a while to decode, but no
        // drive can hold that up, and the draw waits for the picture it is about to show.
        if (!asked.fresh && BeingDecoded(key))
            asked = questions_.WaitFor<Answer>(key, Patience{kDecodeWaitMs, patience.cancel});
        if (!asked.fresh) break;
        if (asked.answer && asked.answer->layer &&
            asked.answer->layer->Answers(icon, width, height))
            return {asked.answer->layer, false};
    }
    const std::uint32_t lateAnswers = questions_.LateAnswers(key);
    const std::shared_ptr<const Answer> last = questions_.Last<Answer>(key);
    if (last && last->layer && last->layer->Answers(icon, width, height))
        return {last->layer, true, lateAnswers};
    // The default icon sits beside the dock: at hand, as a rule.
    const std::string defaultKey = key + " default";
    const LegacyAsked<Answer> fallbackAsked =
        Ask(defaultKey, fallback, fallback, width, height, patience);
    if (fallbackAsked.answer && fallbackAsked.answer->layer &&
        fallbackAsked.answer->layer->Answers(fallback, width, height))
        return {fallbackAsked.answer->layer, true, lateAnswers};
    return {nullptr, true, lateAnswers};
}

bool IconLayers::BeingDecoded(const std::string& key) const {
    ScopedLock hold(decoding_->lock);
    const auto found = decoding_->read.find(key);
    return found != decoding_->read.end() && found->second->load();
}

bool IconLayers::Replaced(const std::string& key, const Taken& taken) const {
    if (questions_.LateAnswers(key) == taken.lateAnswers) return false;
    const std::shared_ptr<const Answer> last = questions_.Last<Answer>(key);
    return last && last->layer && last->layer != taken.layer;
}

}  // namespace spacegauge
