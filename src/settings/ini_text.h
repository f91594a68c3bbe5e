#pragma once
// The text of an INI file after a save of some keys of one section, laid out as the Windows
// profile functions lay it out, so that the whole file can be written at once. Portable: no
// Windows headers, tested natively. Works on 8-bit text (the file's own bytes, never
// converted) and on UTF-16 text alike. 8-bit text is walked character by character: in a
// double-byte code page (932, 936, 949, 950) a lead byte and the byte after it are one
// character, and that second byte is never taken for a bracket, a letter or a blank.
//
// How the text is read, as the profile functions read it:
// - a line ends at CR LF, LF or a lone CR;
// - blanks are space, tab, CR, LF, VT, FF and Ctrl-Z;
// - a line whose first non-blank character is '[' and that holds a later ']' opens a section,
//   named by what lies between the '[' and the last ']', blanks around it left out;
// - any other line that is not blank is a key's line; the key is what comes before its first
//   '=' (the whole line when it has none), blanks around it left out;
// - names compare without regard to the case of the ASCII letters; the first section of a
//   name is the one read and written, and in it the first line of a key.
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace spacegauge {

template <typename Char>
struct BasicIniEntry {
    std::basic_string<Char> key;
    std::basic_string<Char> value;
};
using IniEntry = BasicIniEntry<char>;

// The bytes that lead a double-byte character in the system's code page; none in a
// single-byte one.
using LeadBytes = std::bitset<256>;

// `text` with every entry stored in `section`, in order, as that many profile writes would
// store them one after another:
// - a key that is there keeps its place; its line becomes key=value, the key spelled as the
//   entry spells it, and keeps its own line end;
// - a new key goes after the last line of its section that is not blank, so blank lines
//   between sections stay where they are; a new section goes to the end of the text;
// - the value loses its leading blanks, as the profile functions drop them;
// - a new line ends in LF when the text's first line does, in CR LF otherwise, and a last line
//   without a line end gets one when something follows it;
// - every other line stays as it was, byte for byte.
template <typename Char>
std::basic_string<Char> WithIniEntries(std::basic_string_view<Char> text,
                                       std::basic_string_view<Char> section,
                                       const std::vector<BasicIniEntry<Char>>& entries,
                                       const LeadBytes& leadBytes = {});

}  // namespace spacegauge
