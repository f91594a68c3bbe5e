#pragma once
// Work that may take as long as a drive takes to answer runs on background workers: one thread
// per key (a drive, say), which runs that key's jobs one after another, so a job that hangs
// holds up only its own key. A worker keeps its thread for the next job while jobs come, and
// ends when idle for a while or when told to. Workers hold their own reference to the module
// and leave through FreeLibraryAndExitThread, so one that is stuck in a job when the dock
// finalizes and unloads the library never runs unloaded code.
#include <functional>
#include <string>

namespace spacegauge {

// Queues `job` for the worker of `key`, starting one when there is none. Nothing escapes the
// job. Throws Exception when no thread can be made.
void RunInBackground(const std::string& key, std::function<void()> job);

// Ends every worker that is not inside a job now, and waits until they have (with sent messages
// dispatched), so that the dock's FreeLibrary that follows finalization unloads the library.
// A worker inside a job ends after it.
void EndIdleBackgroundWorkers();

}  // namespace spacegauge
