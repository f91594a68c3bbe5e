/*
 * A WindowWatcher polls every 20 ms with no time limit and passes each dialog-class window to
 * Answer. Answer records each message box once and posts OK to it, or sends Cancel to the settings
 * dialog when asked to. The records in boxes_ are shared with test threads through mutex_.
 */
#include "msgbox_watcher.h"

#include "wait_until.h"

namespace refhost {

namespace {
// Boxes are looked for this often, for as long as the watcher lives.
constexpr DWORD kLookEveryMs = 20;
}  // namespace

MessageBoxWatcher::MessageBoxWatcher(bool cancelSettings)
    : cancelSettings_(cancelSettings),
      watcher_(
          {.dialogClass = true},
          [this](HWND dialog) {
              Answer(dialog);
              return false;  // every box, until the watcher goes
          },
          INFINITE, kLookEveryMs) {}

void MessageBoxWatcher::Answer(HWND dialog) {
    // Windows that are not message boxes are never recorded.
    if (!IsMessageBox(dialog)) {
        if (cancelSettings_ && Matches(dialog, DialogTitled(kSettingsTitle)))
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // A box that is still open on a later poll is already in answered_, so it is neither
        // recorded nor answered twice.
        if (!answered_.insert(dialog).second) return;
    }
    SeenBox box;
    box.thread = GetWindowThreadProcessId(dialog, nullptr);
    char text[4096] = {};
    GetWindowTextA(dialog, text, sizeof text);
    box.caption = text;
    // Reset so that if the text item cannot be read, the caption does not reappear as the text.
    text[0] = 0;
    GetDlgItemTextA(dialog, kMessageBoxTextId, text, sizeof text);
    box.text = text;
    std::function<void(const SeenBox&)> beforeAnswer;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // The hook is copied under the lock and called outside it, so a hook that calls Boxes or
        // SetBeforeAnswer cannot deadlock on mutex_.
        beforeAnswer = beforeAnswer_;
    }
    if (beforeAnswer) beforeAnswer(box);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        boxes_.push_back(std::move(box));
    }
    // The record is stored before OK is posted, so a test waiting on the count finds the box
    // recorded even if it closes at once.
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

void MessageBoxWatcher::SetBeforeAnswer(std::function<void(const SeenBox&)> hook) {
    std::lock_guard<std::mutex> hold(mutex_);
    beforeAnswer_ = std::move(hook);
}

std::vector<SeenBox> MessageBoxWatcher::Boxes() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return boxes_;
}

void MessageBoxWatcher::Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    boxes_.clear();
}

bool MessageBoxWatcher::WaitFor(std::size_t count, DWORD milliseconds) const {
    // Counts whatever is in boxes_ now; after Clear, counting starts from zero again.
    return WaitUntil([&] { return Boxes().size() >= count; }, milliseconds);
}

}  // namespace refhost
