/*
 * Reduces a narrow or UTF-16 path to the spelling of its drive or share. KeyText first rewrites it
 * as ASCII key text with '\' separators and folded case, then RootOfKeyText reads the root off
 * that text, so a narrow and a wide spelling of one root give one string.
 */
#include "win32/path_route.h"

#include <type_traits>

namespace spacegauge {
namespace {

bool IsLetter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// `path` as key text: ASCII only, '/' made '\', letters folded.
template <typename Char>
std::string KeyText(std::basic_string_view<Char> path) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(path.size());
    for (const Char ch : path) {
        const auto code = static_cast<std::make_unsigned_t<Char>>(ch);
        // Only wide characters at or past 0x80 become '?' and four hex digits, so U+00E9 gives
        // "?00e9"; narrow bytes pass through as they are.
        if (sizeof(Char) > 1 && code >= 0x80) {
            text += '?';
            for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(code >> shift) & 0xF];
        } else if (ch == Char('/')) {
            text += '\\';
        } else {
            text += char(code);
        }
    }
    return FoldCase(text);
}

// The end of the path component that starts at `from`.
std::size_t ComponentEnd(std::string_view path, std::size_t from) {
    const std::size_t end = path.find('\\', from);
    return end == std::string_view::npos ? path.size() : end;
}

std::string RootOfKeyText(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
    if (path.substr(0, 2) != "\\\\") return {};
    // "\\?\" and "\\.\" name a drive, a share or a device by the namespace of the system.
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && path[3] == '\\') {
        const std::string_view rest = path.substr(4);
        // The text is already folded, so any spelling of "UNC\" matches, and the rest is read
        // again as a plain "\\server\share" path.
        if (rest.substr(0, 4) == "unc\\")
            return RootOfKeyText("\\\\" + std::string(rest.substr(4)));
        if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':')
            return std::string(rest.substr(0, 2));
        // Anything else after the prefix, such as a volume name, keeps the prefix with its first
        // component.
        return std::string(path.substr(0, ComponentEnd(path, 4)));
    }
    const std::size_t server = ComponentEnd(path, 2);
    // A server with no share ("\\srv") is its own root; otherwise the root runs to the end of the
    // share name.
    const std::size_t share = server == path.size() ? server : ComponentEnd(path, server + 1);
    return std::string(path.substr(0, share));
}

}  // namespace

std::string PathRoot(std::string_view path) {
    return RootOfKeyText(KeyText(path));
}

std::string PathRoot(std::wstring_view path) {
    return RootOfKeyText(KeyText(path));
}

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (char& ch : folded)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return folded;
}

}  // namespace spacegauge
