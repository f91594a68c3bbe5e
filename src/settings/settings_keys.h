#pragma once
// The thirteen keys of a docklet's section, one row each, in the order the writer stores them:
// the reader, the writer and the defaults all walk these rows, so a key is named, defaulted or
// given another form in one place. Which control edits a field is the settings dialog's own
// business. Portable: no Windows headers.
#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "settings/settings_record.h"

namespace spacegauge {

enum class TextForm {
    IconPath,     // the path as text, in the code page of the thread that handles it
    Text,         // the text as it is
    Command,      // the text with each double quote as "!!"
    DriveLetter,  // the first character; an empty text is a bad value
    Integer,      // integer text; "$", "x" or "0x" for hexadecimal
    Colour,       // a colour's name, or integer text
    Flag,         // integer text, 0 for false; written as "1" or "0"
};

using SettingsField =
    std::variant<std::wstring SettingsRecord::*, std::string SettingsRecord::*,
                 std::int32_t SettingsRecord::*, char SettingsRecord::*, bool SettingsRecord::*>;

struct SettingsKey {
    // The reader asks for one spelling and the writer stores the other; names compare
    // case-blind, so both find the same line.
    const char* readName;
    const char* writtenName;
    // What a missing key reads as; null for the icon, whose default is the default icon's
    // path beside the host.
    const char* defaultText;
    TextForm form;
    // A bad value is reported in the error box; otherwise the default is taken silently.
    bool badValueBoxed;
    SettingsField field;
    int readStep;  // the reader's order, 1 to 13
};

// In the writer's order, which is the order of the keys in a section the writer made.
const std::array<SettingsKey, 13>& SettingsKeys();
// The same rows in the reader's order.
const std::array<const SettingsKey*, 13>& SettingsKeysInReadOrder();

}  // namespace spacegauge
