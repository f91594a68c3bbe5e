#pragma once
// Pictures as the plug-in keeps them: each file read once per stamp on the worker of its drive,
// decoded on the processor's worker, and kept as plain pixels at a bounded size, so that a
// docklet drawn at a new size, or a preview, is a stretch of what is kept rather than a new read
// and decode. The docklet's icon and the dialog's previews share them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/picture_file.h"
#include "win32/deadline.h"
#include "win32/slow_questions.h"

namespace spacegauge {

// Each side of a kept picture is at most this, or the larger side of the largest docklet that
// asked for it rounded up to a power of two, and never more than the picture's own: twice the
// icons docks draw as a rule, and a 6000 x 4000 photo kept in 256 KiB.
constexpr std::int32_t kKeptSide = 256;
constexpr std::int32_t kMaxKeptSide = 8192;
// How many files' pictures are kept, those asked for longest ago going first: more than a dock
// has docklets as a rule, and 16 MiB at most at the usual bound when a dialog's previews
// browse a folder of photos.
constexpr std::size_t kKeptFiles = 64;

// The bound of the pictures kept for a docklet or a preview of that size.
std::int32_t KeptBound(std::int32_t width, std::int32_t height);

struct KeptPicture {
    std::wstring path;
    FileStamp stamp;  // isFile false: there is no such file
    PictureOutcome outcome = PictureOutcome::Unreadable;
    std::int32_t width = 0, height = 0;          // of the picture in the file
    std::int32_t keptWidth = 0, keptHeight = 0;  // as kept
    std::vector<std::uint32_t> argb;             // keptWidth x keptHeight, row by row; empty:
                                                 // not decoded
};

// A GDI+ bitmap over the kept pixels, which it only reads: for one paint or stretch, while the
// picture lives; none when nothing was decoded.
ScopedGpBitmap BitmapOverKeptPixels(const KeptPicture& picture);

// What a picture question asks: the file, and the bound it is kept at.
struct PictureKey {
    std::wstring path;
    std::int32_t bound = kKeptSide;
    auto operator<=>(const PictureKey&) const = default;
};

using PictureQuestions = SlowQuestions<PictureKey, KeptPicture>;

// The plug-in's pictures. An answer whose file has kept its stamp is the very one kept before,
// so a caller tells a new picture by the pointer.
PictureQuestions& Pictures();

}  // namespace spacegauge
