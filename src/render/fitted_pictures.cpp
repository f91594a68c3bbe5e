/*
 * Fits picture files into a preview box on a background worker. Take asks the slow questions under
 * the view's key, and the worker runs FitPictureFile: stamp, read, decode, then Fit scales into
 * the box and reads back ARGB pixels. A caller whose answer is late polls Arrived with the same
 * key, file and box until the matching picture comes in.
 */
#include "render/fitted_pictures.h"

#include <algorithm>

#include "label/volume_path.h"
#include "render/bitmap_pixels.h"
#include "win32/error_mode.h"
#include "win32/plugin_lifetime.h"

namespace spacegauge {
namespace {

using namespace Gdiplus::DllExports;

// Files under the same path root share one worker, so a stalled share holds up only its own
// pictures.
std::string WorkerFor(const std::wstring& path) {
    return "picture " + PathRoot(PathKeyText(path));
}

// Scaled with the quality a preview wants, into a bitmap of the fitted size.
void Fit(Gdiplus::GpBitmap* picture, FittedPicture& fitted) {
    // The smaller ratio keeps proportions: a 400 x 200 picture in a 100 x 100 box gives min(0.25,
    // 0.5) = 0.25, so 100 x 50.
    const double scale =
        std::min(double(fitted.boxWidth) / fitted.width, double(fitted.boxHeight) / fitted.height);
    // Rounded to nearest and never below one pixel, so a 1000 x 1 strip in a 100 x 100 box still
    // gets a row.
    const std::int32_t width = std::max(1, std::int32_t(fitted.width * scale + 0.5));
    const std::int32_t height = std::max(1, std::int32_t(fitted.height * scale + 0.5));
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
        if (GdipDrawImageRectI(graphics.get(), picture, 0, 0, width, height) != Gdiplus::Ok) return;
    }
    std::vector<std::uint32_t> argb(std::size_t(width) * std::size_t(height));
    // On any failure above, fitted keeps the decoded size and empty pixels, which FitPictureFile
    // then reports as NotAPicture.
    if (!ReadPixels(scaled.get(), width, height, argb)) return;
    fitted.width = width;
    fitted.height = height;
    fitted.argb = std::move(argb);
}

// Blocking, for a worker.
FittedPicture FitPictureFile(const std::wstring& path, std::int32_t boxWidth,
                             std::int32_t boxHeight) {
    // Held until return, so a missing or unready drive fails quietly instead of raising a system
    // error box.
    const CriticalErrorBoxesOff quiet;
    FittedPicture fitted;
    fitted.path = path;
    fitted.boxWidth = boxWidth;
    fitted.boxHeight = boxHeight;
    fitted.stamp = StampOf(path);
    // No file: outcome stays Unreadable and argb stays empty.
    if (!fitted.stamp.isFile) return fitted;
    PictureBytes bytes = ReadPictureFile(path);
    const DecodedPicture picture = DecodePictureBytes(bytes);
    fitted.outcome = picture.outcome;
    if (!picture.bitmap || PluginClosed()) return fitted;
    fitted.width = std::int32_t(picture.width);
    fitted.height = std::int32_t(picture.height);
    // A zero-sized picture or box skips scaling, leaving argb empty.
    if (fitted.width > 0 && fitted.height > 0 && boxWidth > 0 && boxHeight > 0)
        Fit(picture.bitmap.get(), fitted);
    if (fitted.argb.empty()) fitted.outcome = PictureOutcome::NotAPicture;
    return fitted;
}

struct Answer {
    std::shared_ptr<const FittedPicture> picture;
};

}  // namespace

FittedPictures::Taken FittedPictures::Take(const std::string& key, const std::wstring& file,
                                           std::int32_t width, std::int32_t height,
                                           const Patience& patience) {
    // An answer that came in time may be for a file asked before: then ask for this one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The key names the view, not the file, so a fresh answer may belong to an earlier file or
        // box.
        const LegacyAsked<Answer> asked =
            questions_.Ask(Question<Answer>{key, WorkerFor(file),
                                            [file, width, height] {
                                                return Answer{std::make_shared<const FittedPicture>(
                                                    FitPictureFile(file, width, height))};
                                            }},
                           patience);
        // A late answer ends the asking.
        if (!asked.fresh) break;
        if (asked.answer && asked.answer->picture &&
            asked.answer->picture->Answers(file, width, height))
            return {asked.answer->picture, false};
    }
    // Marked late; the picture is whatever matching answer has already arrived, often none.
    return {Arrived(key, file, width, height), true};
}

std::shared_ptr<const FittedPicture> FittedPictures::Arrived(const std::string& key,
                                                             const std::wstring& file,
                                                             std::int32_t width,
                                                             std::int32_t height) const {
    // Only an answer for this same file and box counts.
    const std::shared_ptr<const Answer> last = questions_.Last<Answer>(key);
    if (last && last->picture && last->picture->Answers(file, width, height)) return last->picture;
    return nullptr;
}

}  // namespace spacegauge
