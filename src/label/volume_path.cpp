/*
 * Turns a path into the directory a volume query names, and a drive letter into its root.
 */
#include "label/volume_path.h"

namespace spacegauge {

std::string QueryDirectory(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\:");
    std::string directory(cut == std::string_view::npos ? std::string_view{}
                                                        : path.substr(0, cut + 1));
    // Both "x.txt" (no cut, so empty) and "C:" end here with a '\' added.
    if (directory.empty() || directory.back() != '\\') directory += '\\';
    return directory;
}

std::string DriveRootPath(char letter) {
    return FoldCase(std::string{letter, ':', '\\'});
}

}  // namespace spacegauge
