#pragma once
// The settings' 8-bit texts are in the ANSI code page of the thread that handles them, the
// host's; the host, the window functions and GDI+ take UTF-16. Every conversion between the two
// goes through this pair, so a text comes back from a round trip as it went in.
#include <windows.h>

#include <string>
#include <string_view>

namespace spacegauge {

std::wstring AnsiToWide(std::string_view text);
// Characters the code page cannot hold become its default character.
std::string WideToAnsi(std::wstring_view text);

// Through the system's code page rather than the thread's, as the file functions and the
// profile functions take the 8-bit texts given to them.
std::wstring SystemAnsiToWide(std::string_view text);

}  // namespace spacegauge
