#pragma once
// What one docklet's refresh thread needs of the docklet's settings. The dock's thread
// rewrites the docklet's settings at every read, so the mailbox holds its own copy, replaced
// whole under a lock, and the refresh thread only ever takes copies of it.
#include <cstdint>
#include <string>

#include "settings/settings_record.h"
#include "win32/scoped_handles.h"

namespace spacegauge {

struct LabelSource {
    std::string labelText;
    char drive = 0;
    std::int32_t update = 0;
};

class RefreshMailbox {
  public:
    // Dock's thread: the copy from the settings as they stand.
    void Publish(const SettingsRecord& record);
    // Any thread: the latest copy; empty when none was published.
    LabelSource Source() const;

  private:
    mutable CriticalSection lock_;
    LabelSource source_;  // guarded by lock_
};

}  // namespace spacegauge
