#pragma once
// Paths on a drive letter, moved onto a folder that stands in for the drive and back. Text
// only: no file system is asked.
#include <string>
#include <string_view>

namespace refhost {

// Whether `path` names drive `letter` (either case): "S:", "s:\a", "S:a", "\\?\S:\a".
template <class Char>
bool OnDrive(std::basic_string_view<Char> path, char letter);

// `path` with the drive replaced by `folder`, as if the drive were mapped there:
// "S:\a\b.png" -> "<folder>\a\b.png", "S:\" -> "<folder>\", "S:" -> "<folder>". A path not on
// the drive comes back as it is.
template <class Char>
std::basic_string<Char> OntoFolder(std::basic_string_view<Char> path, char letter,
                                   std::basic_string_view<Char> folder);

// The way back: a path inside `folder` (either case) on the drive; any other path as it is.
template <class Char>
std::basic_string<Char> BackOntoDrive(std::basic_string_view<Char> path, char letter,
                                      std::basic_string_view<Char> folder);

}  // namespace refhost
