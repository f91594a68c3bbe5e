#pragma once
// The icon as a draw lays it under the label: the transparent fill with the picture stretched
// over it, at the docklet's size. Each docklet keeps its layer, so a picture is decoded once
// rather than at every draw, memory follows the docklet's size rather than the picture's, and
// no file stays open. Looking at the file and decoding it run on a background worker per drive
// (the icon may sit on a share that has gone away); a draw waits for that only so long.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/picture_file.h"
#include "win32/scoped_handles.h"
#include "win32/legacy_slow_questions.h"

namespace spacegauge {

struct IconLayer {
    std::wstring requested;  // the icon path it answers
    std::wstring path;       // the file drawn: the default icon when the requested one is none
    FileStamp stamp;         // of that file when it was read
    std::int32_t width = 0, height = 0;
    std::vector<std::uint32_t> argb;  // fill and picture, row by row; empty: no picture

    bool Answers(const std::wstring& icon, std::int32_t w, std::int32_t h) const {
        return requested == icon && width == w && height == h;
    }
};

// Past this many pixels (8192 x 8192, far larger than any dock shows) a docklet gets no layer,
// and so no icon.
constexpr std::int64_t kMaxIconLayerPixels = std::int64_t(1) << 26;

// Blocking, for a worker: the layer of `icon` (or of `fallback`, when `icon` names no file) at
// width x height. `previous` is handed back when it shows the same file, unchanged, at that size.
// `read` is set once the picture's file has been read, when there is one to decode.
std::shared_ptr<const IconLayer> MakeIconLayer(const std::wstring& icon,
                                               const std::wstring& fallback, std::int32_t width,
                                               std::int32_t height,
                                               const std::shared_ptr<const IconLayer>& previous,
                                               std::atomic<bool>* read = nullptr);

class IconLayers {
  public:
    struct Taken {
        std::shared_ptr<const IconLayer> layer;  // none: draw no picture
        bool late = false;                       // the docklet's own answer did not come in time
        std::uint32_t lateAnswers = 0;  // the docklet's answers that had come in late by then
    };

    // The layer for docklet `key`. A picture at hand comes in the same call, however long it
    // takes to decode once its file has been read; one whose file is late gives the last layer
    // of that icon, else the default icon's, else none.
    Taken Take(const std::string& key, const std::wstring& icon, const std::wstring& fallback,
               std::int32_t width, std::int32_t height, const Patience& patience = {});

    // Whether the docklet's late answer has come in since it was taken, with a layer other than
    // the one drawn.
    bool Replaced(const std::string& key, const Taken& taken) const;

  private:
    struct Answer {
        std::shared_ptr<const IconLayer> layer;
    };
    LegacyAsked<Answer> Ask(const std::string& key, const std::wstring& icon,
                            const std::wstring& fallback, std::int32_t width, std::int32_t height,
                            const Patience& patience);

    // Which of the docklets' pictures have been read and are being decoded now.
    struct Decoding {
        CriticalSection lock;
        std::map<std::string, std::shared_ptr<std::atomic<bool>>> read;  // guarded by lock
    };
    bool BeingDecoded(const std::string& key) const;

    LegacySlowQuestions questions_;
    std::shared_ptr<Decoding> decoding_ = std::make_shared<Decoding>();
};

}  // namespace spacegauge
