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
// asked for the file rounded up to a power of two, and never more than the picture's own: twice
// the icons docks draw as a rule, and a 6000 x 4000 photo kept in 256 KiB.
constexpr std::int32_t kKeptSide = 256;
// 2048 x 2048 pixels take 16 MiB, the whole budget below: no docklet is drawn larger than a
// screen, and one picture still fits.
constexpr std::int32_t kMaxKeptSide = 2048;
// How many files' pictures are kept, and how many bytes they take in all, those asked for
// longest ago going first: more files than a dock has docklets as a rule, and as many bytes as
// 64 pictures at the usual bound take, so that pictures kept larger for a zoomed docklet count
// for what they weigh, and a 32-bit dock never holds more than 16 MiB of them.
constexpr std::size_t kKeptFiles = 64;
constexpr std::size_t kKeptBytes = std::size_t(16) << 20;

// The bound of the pictures kept for a docklet or a preview of that size.
std::int32_t KeptBound(std::int32_t width, std::int32_t height);

struct KeptPicture {
    std::wstring path;
    FileStamp stamp;  // isFile false: there is no such file
    PictureOutcome outcome = PictureOutcome::Unreadable;
    std::int32_t width = 0, height = 0;          // of the picture in the file
    std::int32_t keptWidth = 0, keptHeight = 0;  // as kept
    std::int32_t bound = 0;                      // it was kept at
    std::vector<std::uint32_t> argb;             // keptWidth x keptHeight, row by row; empty:
                                                 // not decoded
};

// A GDI+ bitmap over the kept pixels, which it only reads: for one paint or stretch, while the
// picture lives; none when nothing was decoded.
ScopedGpBitmap BitmapOverKeptPixels(const KeptPicture& picture);

// What a picture question asks: the file. A file's picture is kept once, at the largest bound
// asked of it (WantKeptBound), rather than once per size: a docklet that grows shows what is
// kept stretched while a larger one is decoded.
struct PictureKey {
    std::wstring path;
    auto operator<=>(const PictureKey&) const = default;
};

// Asks that the next question of the file keep its picture at least at `bound` (as KeptBound
// gives it); the largest bound asked of a file holds from then on.
void WantKeptBound(const std::wstring& path, std::int32_t bound);

// Whether the picture kept serves a bound without being decoded again: kept at that bound or
// larger, or at its own size, or nothing to decode at all (no file, not a picture).
bool KeptCovers(const KeptPicture& picture, std::int32_t bound);

using PictureQuestions = SlowQuestions<PictureKey, KeptPicture>;

// The plug-in's pictures. An answer whose file has kept its stamp is the very one kept before,
// so a caller tells a new picture by the pointer.
PictureQuestions& Pictures();

}  // namespace spacegauge
