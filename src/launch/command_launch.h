#pragma once
#include <string>

namespace spacegauge {

// Opens the command through the shell. An empty or blank command does nothing.
void LaunchCommand(const std::string& command);

}  // namespace spacegauge
