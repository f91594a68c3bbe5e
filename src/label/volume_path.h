#pragma once
// Which directory a volume query asks about, and how a drive letter names its volume. Portable.
#include <string>
#include <string_view>

namespace spacegauge {

// Everything up to and including the last '\' or ':', then a '\' unless it already ends in
// one: "C:\Data\x.txt" -> "C:\Data\", "C:" -> "C:\", "" -> "\".
std::string QueryDirectory(std::string_view path);

// The root of the drive a letter names, in lower case whatever the letter's: 'C' -> "c:\".
// Windows takes drive letters in either case, so this one spelling is also the volume's key.
std::string DriveRootPath(char letter);

// The drive or share a path is on, case folded: "C:\a\b" -> "c:", "\\srv\Share\a" ->
// "\\srv\share"; empty for a relative path or a bare name. Work on one drive or share waits
// only for that one.
std::string PathRoot(std::string_view path);

// A UTF-16 path as 8-bit text for keys only: its ASCII characters as they are, every other as
// '?'. Drive letters, server and share names of the root keep what tells them apart.
std::string PathKeyText(std::wstring_view path);

// ASCII letters in lower case: how directories are compared, so that "C:\" and "c:\" are one.
std::string FoldCase(std::string_view text);

}  // namespace spacegauge
