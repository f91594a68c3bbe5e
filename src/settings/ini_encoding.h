#pragma once
// The bytes of an INI file after a save of some keys of one section, in the file's own
// encoding, as the profile functions keep it: a file that starts with a UTF-16 byte-order mark
// (little- or big-endian) is edited as UTF-16, one that starts with the UTF-8 mark as UTF-8,
// and any other file as 8-bit text whose bytes are never converted. Portable: no Windows
// headers; the caller says how its 8-bit texts become UTF-16.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_text.h"

namespace spacegauge {

enum class IniEncoding { EightBit, Utf8, Utf16LittleEndian, Utf16BigEndian };

IniEncoding EncodingOf(std::string_view fileBytes);

// How the profile functions turn an 8-bit text into UTF-16 (through the system's code page).
using AnsiToUtf16 = std::function<std::u16string(std::string_view)>;

// `fileBytes` (empty for a file not there yet, which is made 8-bit) with the entries stored in
// `section` as WithIniEntries stores them, in the same encoding, byte-order mark included. The
// section, keys and values are 8-bit texts; in a UTF-16 or UTF-8 file they are converted with
// `toUtf16`.
std::string WithIniEntriesInBytes(std::string_view fileBytes, std::string_view section,
                                  const std::vector<IniEntry>& entries, const AnsiToUtf16& toUtf16);

}  // namespace spacegauge
