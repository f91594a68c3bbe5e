#include "win32/error_box.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "win32/module_thread.h"
#include "win32/plugin_lifetime.h"
#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

// The boxes showing now, by thread and caption.
using ShowingBox = std::pair<DWORD, const char*>;
CriticalSection g_lock;
std::vector<ShowingBox>& Showing() {  // guarded by g_lock
    static std::vector<ShowingBox> showing;
    return showing;
}

bool SameBox(const ShowingBox& a, const ShowingBox& b) {
    return a.first == b.first && std::strcmp(a.second, b.second) == 0;
}

// Marks a box as showing for one scope; false when it already was.
class ShowingScope {
  public:
    explicit ShowingScope(const char* caption) : box_(GetCurrentThreadId(), caption) {
        ScopedLock hold(g_lock);
        auto& showing = Showing();
        const auto same = [this](const ShowingBox& b) { return SameBox(b, box_); };
        if (std::any_of(showing.begin(), showing.end(), same)) return;
        showing.push_back(box_);
        owner_ = true;
    }
    ~ShowingScope() {
        if (!owner_) return;
        ScopedLock hold(g_lock);
        auto& showing = Showing();
        const auto same = [this](const ShowingBox& b) { return SameBox(b, box_); };
        showing.erase(std::find_if(showing.begin(), showing.end(), same));
    }
    ShowingScope(const ShowingScope&) = delete;
    ShowingScope& operator=(const ShowingScope&) = delete;
    bool owner() const { return owner_; }

  private:
    ShowingBox box_;
    bool owner_ = false;
};

}  // namespace

void ShowErrorBox(const char* caption, const std::string& message) {
    if (PluginClosed()) return;
    const ShowingScope scope(caption);
    // A box of this routine is already up, further down this thread's stack: one is enough.
    if (!scope.owner()) return;
    // No owner: the library has no window of its own, and the host's must not be assumed.
    MessageBoxA(nullptr, message.c_str(), caption, MB_OK);
}

void ShowErrorBoxApart(const char* caption, const std::string& message) noexcept {
    try {
        StartModuleThread([caption, message] { ShowErrorBox(caption, message); });
    } catch (...) {
        // No thread for the box (or the dock has finalized the plug-in): nobody sees it.
    }
}

}  // namespace spacegauge
