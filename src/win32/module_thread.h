#pragma once
// Threads that may outlive the dock's interest in the library. Each holds a reference of its
// own to the module its code lives in and leaves through FreeLibraryAndExitThread, so a dock
// that finalizes and unloads the library while one still runs never has it run unloaded code
// (win32/plugin_lifetime.h).
#include <functional>

#include "win32/scoped_handles.h"

namespace spacegauge {

// Runs `work` on a new thread; with `suspended`, the thread waits for ResumeThread. Nothing
// escapes `work`. Throws Exception when no thread can be made, Cancelled when the dock has
// finalized the plug-in.
ScopedHandle StartModuleThread(std::function<void()> work, bool suspended = false);

}  // namespace spacegauge
