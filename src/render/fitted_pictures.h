#pragma once
// Pictures scaled to fit a box, for previews: read, decoded and scaled on a background worker
// per drive, so that a picture on a share that has gone away, or one that takes long to
// decode, never holds up the dialog that shows it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/picture_file.h"
#include "win32/legacy_slow_questions.h"

namespace spacegauge {

struct FittedPicture {
    std::wstring path;
    FileStamp stamp;  // isFile false: there is no such file
    PictureOutcome outcome = PictureOutcome::Unreadable;
    std::int32_t boxWidth = 0, boxHeight = 0;  // the box it was fitted into
    std::int32_t width = 0, height = 0;        // as large as fits, proportions kept
    std::vector<std::uint32_t> argb;           // width x height, row by row, when decoded

    bool Answers(const std::wstring& file, std::int32_t w, std::int32_t h) const {
        return path == file && boxWidth == w && boxHeight == h;
    }
};

class FittedPictures {
  public:
    struct Taken {
        std::shared_ptr<const FittedPicture> picture;  // none while the answer is late
        bool late = false;
    };

    // `file` fitted into a box of width x height, under `key` (one per view that shows it).
    Taken Take(const std::string& key, const std::wstring& file, std::int32_t width,
               std::int32_t height, const Patience& patience = {});

    // The answer for `file` in that box once it has come in; none before.
    std::shared_ptr<const FittedPicture> Arrived(const std::string& key, const std::wstring& file,
                                                 std::int32_t width, std::int32_t height) const;

  private:
    LegacySlowQuestions questions_;
};

}  // namespace spacegauge
