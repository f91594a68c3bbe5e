#pragma once
// Stands in for the person at the screen: finds every message box this process shows,
// writes down its caption and text, and presses OK.
#include <windows.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "window_watcher.h"

namespace refhost {

struct SeenBox {
    std::string caption;
    std::string text;
    DWORD thread = 0;  // the thread that showed it
};

class MessageBoxWatcher {
  public:
    // With cancelSettings, the settings dialog is answered with Cancel too, so that scripted
    // runs can call the configure handler without a person.
    explicit MessageBoxWatcher(bool cancelSettings = false);
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    // Called on the watcher's thread for each box it has read, right before it answers it;
    // what the hook posts to the box's thread is dispatched inside the box's loop first.
    void SetBeforeAnswer(std::function<void(const SeenBox&)> hook);

    std::vector<SeenBox> Boxes() const;
    void Clear();
    // Waits until at least `count` boxes were seen or the time is up.
    bool WaitFor(std::size_t count, DWORD milliseconds) const;

  private:
    void Answer(HWND dialog);

    const bool cancelSettings_;
    mutable std::mutex mutex_;
    std::vector<SeenBox> boxes_;
    std::set<HWND> answered_;
    std::function<void(const SeenBox&)> beforeAnswer_;  // guarded by mutex_
    WindowWatcher watcher_;                             // last: its thread uses what is above
};

}  // namespace refhost
