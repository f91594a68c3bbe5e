#include "launch/command_launch.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "launch/command_split.h"
#include "win32/scoped_handles.h"
#include "win32/slow_questions.h"

namespace spacegauge {
namespace {

// A launch is asked like a question of the file's drive, keyed by what it opens: a click while
// the same command's launch has not returned yet adds nothing, and a launch not started when
// the dock finalizes the plug-in never starts.
struct LaunchKey {
    std::string file;
    std::string parameters;
    auto operator<=>(const LaunchKey&) const = default;
};
using Launches = SlowQuestions<LaunchKey, bool>;

// Launches remembered once they have returned: a launch keeps no answer worth keeping.
constexpr std::size_t kRememberedLaunches = 8;

// Runs on the worker of the file's drive or share, so one that stalls holds up no other.
bool OpenWithShell(const LaunchKey& shell) {
    // The shell may hand the file to extensions that want COM on the calling thread.
    const ComApartment com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Whatever its length: the shell knows what it can open (a URL of up to 2,083
    // characters opens, longer than MAX_PATH as it is) and fails the rest with an error.
    ShellExecuteA(nullptr, "open", shell.file.c_str(), shell.parameters.c_str(), nullptr,
                  SW_SHOWNORMAL);
    return true;
}

// Never destroyed: a launch stuck on a share at process exit still answers into it.
Launches& LaunchesOnTheirWay() {
    static auto* launches = new Launches(
        Workers(), WorkerOfPathIn(&LaunchKey::file),
        Launches::Answering([](const LaunchKey& key, const std::shared_ptr<const bool>&) {
            return OpenWithShell(key);
        }),
        kRememberedLaunches, JobKind::Other);
    return *launches;
}

}  // namespace

void LaunchCommand(const std::string& command) {
    // An empty command would make the shell open the current folder: not what a click on a
    // gauge with no command configured should do.
    if (TrimControl(command).empty()) return;
    ShellCommand shell = SplitCommand(command);
    LaunchesOnTheirWay().Ask({std::move(shell.file), std::move(shell.parameters)},
                             Deadline::Passed());
}

}  // namespace spacegauge
