#pragma once
// The icon as a draw lays it under the label: the transparent fill with the picture stretched
// over it, at the docklet's size. The picture comes from the kept pictures (kept_pictures.h),
// read and decoded once per file and stamp; each docklet keeps its last layer, so a draw at the
// same size and picture paints at once and a new size is a stretch of the kept picture.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/kept_pictures.h"
#include "win32/deadline.h"

namespace spacegauge {

struct IconLayer {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint32_t> argb;  // fill and picture, row by row; empty: no picture
};

// Past this many pixels (8192 x 8192, far larger than any dock shows) a docklet gets no layer,
// and so no icon.
constexpr std::int64_t kMaxIconLayerPixels = std::int64_t(1) << 26;

// One docklet's icon. Dock's thread only.
class DockletIcon {
  public:
    // The questions of one draw: its icon and the default icon, asked together.
    struct Asking {
        std::wstring icon, fallback;
        PictureQuestions::Asking questions;
    };

    struct Taken {
        std::shared_ptr<const IconLayer> layer;  // none: draw no picture
        // Set when the draw went without what it asked (the icon or the default icon was late,
        // or the icon is kept smaller than this size): calls its argument once, on the thread
        // that brings the answer, when a draw would now show another picture.
        std::function<void(std::function<void()>)> whenReplaced;
    };

    // At the start of a draw: sets the drive of the icon to work, and that of the default icon
    // unless the icon's file was there at the last draw, so that they answer while the draw
    // waits for its figures. `fallback` stands in for an icon that names no file.
    Asking Ask(const std::wstring& icon, const std::wstring& fallback);

    // The layer at width x height, waiting for what Ask asked within the deadline. When the
    // icon's drive is late, the last picture of that icon, else the default icon, else none. A
    // picture of the icon kept smaller than this size is shown stretched at once while a larger
    // one is decoded.
    Taken Take(const Asking& asking, std::int32_t width, std::int32_t height,
               const Deadline& deadline);

  private:
    std::int32_t bound_ = kKeptSide;              // of the last draw, for the next one's questions
    std::shared_ptr<const KeptPicture> picture_;  // the picture of the last layer
    std::shared_ptr<const IconLayer> layer_;
};

}  // namespace spacegauge
