#pragma once
// The bytes of an INI file after a save of some keys of one section, in the file's own
// encoding, as Windows' profile functions keep it: a file that starts with the UTF-16
// little-endian byte-order mark is edited as UTF-16; every other file, one with a UTF-8 or a
// big-endian mark included, is 8-bit text in the system's code page whose bytes are never
// converted (a mark is then part of the first line). Portable: no Windows headers; the caller
// says how its 8-bit texts become UTF-16 and which bytes lead a double-byte character.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_text.h"

namespace spacegauge {

enum class IniEncoding { EightBit, Utf16LittleEndian };

IniEncoding EncodingOf(std::string_view fileBytes);

// How the profile functions turn an 8-bit text into UTF-16 (through the system's code page).
using AnsiToUtf16 = std::function<std::u16string(std::string_view)>;

// `fileBytes` (empty for a file not there yet, which is made 8-bit) with the entries stored in
// `section` as WithIniEntries stores them, in the same encoding, byte-order mark included. The
// section, keys and values are 8-bit texts; in a UTF-16 file they are converted with
// `toUtf16`. An 8-bit file is walked character by character with `leadBytes`.
std::string WithIniEntriesInBytes(std::string_view fileBytes, std::string_view section,
                                  const std::vector<IniEntry>& entries, const AnsiToUtf16& toUtf16,
                                  const LeadBytes& leadBytes = {});

}  // namespace spacegauge
