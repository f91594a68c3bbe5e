#pragma once
// Which drive or share a path is on, spelled one way, so that all work on one drive or share
// goes to its one worker and waits only for it. Portable.
#include <string>
#include <string_view>

namespace spacegauge {

// The drive or share, case folded, '/' read as '\':
//   "C:\a", "c:/a", "S:x.png", "\\?\C:\a", "\\.\C:"        -> "c:"
//   "\\Srv\Share\a", "//srv/share/a", "\\?\UNC\srv\share\a" -> "\\srv\share"
//   "\\?\Volume{...}\a"                                      -> "\\?\volume{...}"
// and empty for a relative name, a bare one ("notepad.exe") or one from the current drive's
// root ("\a"): those go to a worker of their own.
std::string PathRoot(std::string_view path);
// The same for a UTF-16 path. A character past ASCII stays apart from every other, as its code
// in hexadecimal after '?'.
std::string PathRoot(std::wstring_view path);

// ASCII letters in lower case: how directories and roots are compared, so that "C:\" and "c:\"
// are one.
std::string FoldCase(std::string_view text);

}  // namespace spacegauge
