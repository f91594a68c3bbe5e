#pragma once
// Where the plug-in finds its files: beside the host's executable, never beside the library.
#include <string>

namespace spacegauge {

// Folder of the host's executable, with its trailing backslash.
std::string HostProgramFolder();
std::string SettingsFilePath();
std::string DefaultIconFilePath();

}  // namespace spacegauge
