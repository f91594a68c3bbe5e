#pragma once
#include <string>

namespace spacegauge {

// Opens the command through the shell, on a background worker: the shell looks the file up,
// and it may sit on a share that has gone away. Returns at once; the result is not looked at.
// An empty or blank command does nothing.
void LaunchCommand(const std::string& command);

}  // namespace spacegauge
