#include "launch/command_launch.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "label/volume_path.h"
#include "launch/command_split.h"
#include "win32/background_worker.h"
#include "win32/error_mode.h"

namespace spacegauge {
namespace {

// Runs on the worker of the file's drive or share, so one that stalls holds up no other.
void OpenWithShell(const ShellCommand& shell) {
    const CriticalErrorBoxesOff quiet;
    // The shell may hand the file to extensions that want COM on the calling thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Whatever its length: the shell knows what it can open (a URL of up to 2,083
    // characters opens, longer than MAX_PATH as it is) and fails the rest with an error.
    ShellExecuteA(nullptr, "open", shell.file.c_str(), shell.parameters.c_str(), nullptr,
                  SW_SHOWNORMAL);
    if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace

void LaunchCommand(const std::string& command) {
    // An empty command would make the shell open the current folder: not what a click on a
    // gauge with no command configured should do.
    if (TrimControl(command).empty()) return;
    const ShellCommand shell = SplitCommand(command);
    Workers().Run(WorkerKey::Drive(PathRoot(shell.file)), [shell] { OpenWithShell(shell); });
}

}  // namespace spacegauge
