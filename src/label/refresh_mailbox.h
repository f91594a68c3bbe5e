#pragma once
// What passes between one docklet's draws on the dock's thread and its refresh thread: the
// copy of the settings the thread works from, what the latest draw showed, and how many redraw
// requests the dock has left unanswered. The dock's thread rewrites the docklet's settings at
// every read, so the mailbox keeps copies, replaced whole under a lock, and hands out copies.
#include <cstdint>
#include <optional>
#include <string>

#include "label/disk_query.h"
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
    // The one answer both were expanded from; none when the drive had never answered.
    std::optional<VolumeFigures> figures;
    std::string label, caption;  // as drawn
    // The icon the draw went without (its drive was late) has come in since, and differs from
    // what was drawn instead.
    bool newerPicture = false;
    std::uint32_t draw = 0;  // which draw of the docklet this was, from 1
};

// A dock that has stopped drawing the docklet (it was removed, say) gets no more than this
// many redraw requests in a row for it; the next draw of the docklet opens the way again.
constexpr int kUnansweredRedrawLimit = 3;

class RefreshMailbox {
  public:
    // Dock's thread: the copy from the settings as they stand.
    void Publish(const SettingsRecord& record);
    // Dock's thread, after a draw: what it showed, and which draw that was. The requests
    // before it are answered.
    std::uint32_t Drawn(ShownPicture shown);
    // Any thread: the picture that draw went without has come in.
    void NewerPicture(std::uint32_t draw);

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
