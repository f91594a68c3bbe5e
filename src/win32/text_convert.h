#pragma once
// The plug-in's 8-bit texts and the UTF-16 the host, the window functions and GDI+ take. Two
// code pages meet here: the settings texts (label, caption, command, drive) and everything the
// plug-in shows in a message box are in the system's ANSI code page; the icon path, as the
// settings file and the file dialog hand it over, is in the ANSI code page of the thread that
// handles it, the host's. Each pair converts one of them, so a text comes back from a round
// trip as it went in; characters a code page cannot hold become its default character.
#include <string>
#include <string_view>

namespace spacegauge {

// The system's ANSI code page.
std::wstring AnsiToWide(std::string_view text);
std::string WideToAnsi(std::wstring_view text);

// The calling thread's ANSI code page.
std::wstring ThreadAnsiToWide(std::string_view text);
std::string WideToThreadAnsi(std::wstring_view text);

}  // namespace spacegauge
