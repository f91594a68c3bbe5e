#pragma once
// What passes between one docklet's draws on the dock's thread and its refresh thread: the
// copy of the settings the thread works from, what the latest draw showed, and how many redraw
// requests the dock has left unanswered. The dock's thread rewrites the docklet's settings at
// every read, so the mailbox keeps copies, replaced whole under a lock, and hands out copies.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "settings/settings_record.h"
#include "win32/scoped_handles.h"

namespace spacegauge {

struct LabelSource {
    std::string labelText;
    char drive = 0;
    std::int32_t update = 0;
};

// What one draw of the docklet put on show, to be compared with answers that come in late.
struct ShownPicture {
    char drive = 0;
    std::string labelTemplate, captionTemplate;
    std::string label, caption;     // as drawn
    std::uint32_t lateAnswers = 0;  // the drive's late answers counted when the draw began
    // Set when the icon was late: whether the picture the draw was waiting for has come in
    // since, and differs from what was drawn instead. Any thread may call it.
    std::function<bool()> pictureReplaced;
    std::uint32_t draw = 0;  // which draw of the docklet this was, from 1
};

// A dock that has stopped drawing the docklet (it was removed, say) gets no more than this
// many redraw requests in a row for it; the next draw of the docklet opens the way again.
constexpr int kUnansweredRedrawLimit = 3;

class RefreshMailbox {
  public:
    // Dock's thread: the copy from the settings as they stand.
    void Publish(const SettingsRecord& record);
    // Dock's thread, after a draw: what it showed. The requests before it are answered.
    void Drawn(ShownPicture shown);

    // Refresh thread.
    LabelSource Source() const;  // empty when nothing was published
    std::optional<ShownPicture> Shown() const;
    // Counts one request about to go to the dock; false when the dock has left too many
    // unanswered, and then nothing is counted.
    bool TakeRedrawRequest();

  private:
    mutable CriticalSection lock_;
    LabelSource source_;                 // guarded by lock_
    std::optional<ShownPicture> shown_;  // guarded by lock_
    int unanswered_ = 0;                 // guarded by lock_
};

}  // namespace spacegauge
