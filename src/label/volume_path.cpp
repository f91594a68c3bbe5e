#include "label/volume_path.h"

namespace spacegauge {

std::string QueryDirectory(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\:");
    std::string directory(cut == std::string_view::npos ? std::string_view{}
                                                        : path.substr(0, cut + 1));
    if (directory.empty() || directory.back() != '\\') directory += '\\';
    return directory;
}

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (char& ch : folded)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return folded;
}

std::string PathRoot(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') return FoldCase(path.substr(0, 2));
    if (path.substr(0, 2) != "\\\\") return {};
    const std::size_t server = path.find('\\', 2);
    const std::size_t share = server == path.npos ? server : path.find('\\', server + 1);
    return FoldCase(path.substr(0, share));
}

std::string PathKeyText(std::wstring_view path) {
    std::string text;
    text.reserve(path.size());
    for (const wchar_t ch : path) text += ch < 0x80 ? char(ch) : '?';
    return text;
}

std::string DriveRootPath(char letter) {
    return FoldCase(std::string{letter, ':', '\\'});
}

}  // namespace spacegauge
