/*
 * Moves Windows paths between a drive letter and a folder that stands for it, for both narrow and
 * wide strings. OnDrive checks for the letter and colon after an optional "\\?\" or "\\.\" prefix.
 * OntoFolder puts the folder in place of that letter and colon, keeping the prefix and the rest of
 * the path. BackOntoDrive does the reverse for a path that starts with the folder. Letters are
 * compared without regard to ASCII case, and either slash counts as a separator.
 */
#include "share_path.h"

namespace refhost {
namespace {

template <class Char>
Char Upper(Char c) {
    // Only ASCII letters are upper-cased; other characters are compared as they are.
    return c >= 'a' && c <= 'z' ? Char(c - 'a' + 'A') : c;
}

template <class Char>
bool IsSeparator(Char c) {
    return c == '\\' || c == '/';
}

// Length of a "\\?\" or "\\.\" in front of the drive, which the drive keeps when moved.
template <class Char>
std::size_t PrefixLength(std::basic_string_view<Char> path) {
    if (path.size() >= 4 && path[0] == '\\' && path[1] == '\\' &&
        (path[2] == '?' || path[2] == '.') && path[3] == '\\')
        return 4;
    return 0;
}

template <class Char>
std::basic_string_view<Char> WithoutTrailingSeparators(std::basic_string_view<Char> folder) {
    while (!folder.empty() && IsSeparator(folder.back())) folder.remove_suffix(1);
    return folder;
}

}  // namespace

template <class Char>
bool OnDrive(std::basic_string_view<Char> path, char letter) {
    const std::size_t at = PrefixLength(path);
    // Example: "\\?\s:\x" has a prefix of 4, so path[4] 's' matches 'S' and path[5] is ':'.
    return path.size() >= at + 2 && Upper(path[at]) == Upper(Char(letter)) && path[at + 1] == ':';
}

template <class Char>
std::basic_string<Char> OntoFolder(std::basic_string_view<Char> path, char letter,
                                   std::basic_string_view<Char> folder) {
    if (!OnDrive(path, letter)) return std::basic_string<Char>(path);
    const std::size_t at = PrefixLength(path);
    const std::basic_string_view<Char> rest = path.substr(at + 2);
    std::basic_string<Char> moved(path.substr(0, at));
    // Example: "S:\a\b" onto "C:\share\" for 'S' gives "C:\share" + "\a\b" = "C:\share\a\b".
    moved += WithoutTrailingSeparators(folder);
    // "S:a" is relative to the drive's current folder, which is taken to be its root.
    if (!rest.empty() && !IsSeparator(rest.front())) moved += Char('\\');
    moved += rest;
    // A folder that is itself a drive's root keeps its separator: "Z:" alone would be relative.
    if (moved.size() >= 2 && moved.back() == ':') moved += Char('\\');
    return moved;
}

template <class Char>
std::basic_string<Char> BackOntoDrive(std::basic_string_view<Char> path, char letter,
                                      std::basic_string_view<Char> folder) {
    const std::basic_string_view<Char> base = WithoutTrailingSeparators(folder);
    // A folder made only of separators, or a path shorter than the folder, leaves the path
    // unchanged.
    if (base.empty() || path.size() < base.size()) return std::basic_string<Char>(path);
    for (std::size_t i = 0; i < base.size(); ++i) {
        const bool same =
            Upper(path[i]) == Upper(base[i]) || (IsSeparator(path[i]) && IsSeparator(base[i]));
        if (!same) return std::basic_string<Char>(path);
    }
    const std::basic_string_view<Char> rest = path.substr(base.size());
    // The folder must end at a separator, so "C:\sharex" does not match the folder "C:\share".
    if (!rest.empty() && !IsSeparator(rest.front())) return std::basic_string<Char>(path);
    // Example: "C:\share\a" with folder "C:\share" and letter 's' gives "S:\a"; the folder alone
    // gives "S:".
    std::basic_string<Char> back{Upper(Char(letter)), Char(':')};
    back += rest;
    return back;
}

// These explicit instantiations let the definitions stay in this file for both character types.
template bool OnDrive<char>(std::string_view, char);
template bool OnDrive<wchar_t>(std::wstring_view, char);
template std::string OntoFolder<char>(std::string_view, char, std::string_view);
template std::wstring OntoFolder<wchar_t>(std::wstring_view, char, std::wstring_view);
template std::string BackOntoDrive<char>(std::string_view, char, std::string_view);
template std::wstring BackOntoDrive<wchar_t>(std::wstring_view, char, std::wstring_view);

}  // namespace refhost
