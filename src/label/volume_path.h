#pragma once
// Which directory a volume query asks about, and how a drive letter names its volume. Portable.
#include <string>
#include <string_view>

#include "win32/path_route.h"

namespace spacegauge {

// Everything up to and including the last '\' or ':', then a '\' unless it already ends in
// one: "C:\Data\x.txt" -> "C:\Data\", "C:" -> "C:\", "" -> "\".
std::string QueryDirectory(std::string_view path);

// The root of the drive a letter names, in lower case whatever the letter's: 'C' -> "c:\".
// Windows takes drive letters in either case, so this one spelling is also the volume's key.
std::string DriveRootPath(char letter);

}  // namespace spacegauge
