#pragma once
// What click_recorder.exe (programs/click_recorder.cpp) wrote down when it was started: its
// command line and each argument as the C runtime split it.
#include <windows.h>

#include <string>
#include <vector>

namespace refhost {

struct RecorderLog {
    bool written = false;
    std::string cmdline;
    std::vector<std::string> args;
};

// Waits for the log of the recorder in `folder` (ending in a backslash), reads it and takes it
// away for the next start. The recorder puts it in place whole; the bound only ends the wait
// for one that never ran.
RecorderLog TakeRecorderLog(const std::wstring& folder, DWORD milliseconds = 30000);

}  // namespace refhost
