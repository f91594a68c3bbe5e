#include "launch/command_launch.h"

#include <windows.h>
#include <shellapi.h>

#include "launch/command_split.h"

namespace spacegauge {

void LaunchCommand(const std::string& command) {
    // An empty command would make the shell open the current folder: not what a click on a
    // gauge with no command configured should do.
    if (TrimControl(command).empty()) return;
    const ShellCommand shell = SplitCommand(command);
    // Whatever its length: the shell knows what it can open (a URL of up to 2,083
    // characters opens, longer than MAX_PATH as it is) and fails the rest with an error.
    ShellExecuteA(nullptr, "open", shell.file.c_str(), shell.parameters.c_str(), nullptr,
                  SW_SHOWNORMAL);
}

}  // namespace spacegauge
