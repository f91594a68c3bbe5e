#include "settings/settings_store.h"

#include <optional>
#include <vector>

#include "host/host_services.h"
#include "settings/settings_keys.h"
#include "settings/text_forms.h"
#include "win32/error_box.h"
#include "win32/text_convert.h"

namespace spacegauge {
namespace {

char DriveFromText(const std::string& text) {
    if (text.empty()) throw Exception("'' is not a valid drive letter");
    return text[0];
}

template <typename T>
T& FieldOf(const SettingsKey& key, SettingsRecord& r) {
    return r.*std::get<T SettingsRecord::*>(key.field);
}

template <typename T>
const T& FieldOf(const SettingsKey& key, const SettingsRecord& r) {
    return r.*std::get<T SettingsRecord::*>(key.field);
}

// The key's text as read into its field. A bad value of a boxed key throws; any other key
// takes its default instead.
void TakeText(const SettingsKey& key, const std::string& text, SettingsRecord& r) {
    switch (key.form) {
        case TextForm::IconPath:
            FieldOf<std::wstring>(key, r) = ThreadAnsiToWide(text);
            return;
        case TextForm::Text:
            FieldOf<std::string>(key, r) = text;
            return;
        case TextForm::Command:
            FieldOf<std::string>(key, r) = CommandFromIniText(text);
            return;
        case TextForm::DriveLetter:
            FieldOf<char>(key, r) = DriveFromText(text);
            return;
        case TextForm::Integer:
            FieldOf<std::int32_t>(key, r) =
                key.badValueBoxed
                    ? StrictIntegerFromText(text)
                    : IniIntegerFromText(text, StrictIntegerFromText(key.defaultText));
            return;
        case TextForm::Colour:
            FieldOf<ColorValue>(key, r) = ColorFromText(text);
            return;
        case TextForm::Flag:
            FieldOf<bool>(key, r) =
                IniIntegerFromText(text, StrictIntegerFromText(key.defaultText)) != 0;
            return;
    }
}

std::string TextOf(const SettingsKey& key, const SettingsRecord& r) {
    switch (key.form) {
        case TextForm::IconPath:
            return WideToThreadAnsi(FieldOf<std::wstring>(key, r));
        case TextForm::Text:
            return FieldOf<std::string>(key, r);
        case TextForm::Command:
            return CommandToIniText(FieldOf<std::string>(key, r));
        case TextForm::DriveLetter:
            return std::string(1, FieldOf<char>(key, r));
        case TextForm::Integer:
            return DecimalText(FieldOf<std::int32_t>(key, r));
        case TextForm::Colour:
            return ColorToText(FieldOf<ColorValue>(key, r));
        case TextForm::Flag:
            return FieldOf<bool>(key, r) ? "1" : "0";
    }
    return {};
}

const char* DefaultText(const SettingsKey& key, const std::string& defaultIconPath) {
    return key.defaultText ? key.defaultText : defaultIconPath.c_str();
}

// Every key is read into its field. A bad value costs only itself: its field keeps what it
// held (the docklet's own earlier value, or the default), every other key is read as usual,
// and the first bad value is reported once the whole section has been read.
void ReadRecord(const HostLink& host, InstanceId id, const TIniFile& ini,
                const std::string& defaultIconPath, SettingsRecord& r) {
    std::optional<std::string> firstBad;
    for (const SettingsKey* key : SettingsKeysInReadOrder()) {
        try {
            TakeText(*key,
                     ini.ReadString(SectionName(host, id), key->readName,
                                    DefaultText(*key, defaultIconPath)),
                     r);
        } catch (const Exception& bad) {
            if (!firstBad) firstBad = bad.what();
        }
    }
    if (firstBad) throw Exception(*firstBad);
}

void WriteRecord(const HostLink& host, InstanceId id, TIniFile& ini, const SettingsRecord& r) {
    // The host is asked for the section before every key, as it would be for thirteen profile
    // writes. All keys go into one section in one save: should a host answer differently from
    // one key to the next, which a sane host never does, its first answer names the section.
    std::string section;
    std::vector<IniEntry> entries;
    for (const SettingsKey& key : SettingsKeys()) {
        std::string asked = SectionName(host, id);
        if (entries.empty()) section = std::move(asked);
        entries.push_back({key.writtenName, ValueAsWritten(TextOf(key, r))});
    }
    ini.WriteSection(section, entries);
}

}  // namespace

SettingsRecord DefaultSettings(const std::string& defaultIconPath) {
    SettingsRecord r;
    for (const SettingsKey& key : SettingsKeys())
        TakeText(key, DefaultText(key, defaultIconPath), r);
    return r;
}

std::string SectionName(const HostLink& host, InstanceId id) {
    return "Spacegauge" + std::to_string(HostGetInstanceIndex(host, id));
}

// These two boxes name the module the reader and writer first lived in, not SpacegaugeSrc as the
// other boxes do. The captions are what users have always seen and what their reports quote,
// so they stay as they are.
SettingsRecord Q_ReadSettings(const TIniFile& ini, const HostLink& host, InstanceId id,
                              SettingsRecord record, const std::string& defaultIconPath) {
    RunGuarded("TilvaneSrc.Q_ReadSettings",
               [&] { ReadRecord(host, id, ini, defaultIconPath, record); });
    return record;
}

void Q_WriteSettings(TIniFile& ini, const HostLink& host, InstanceId id,
                     const SettingsRecord& record) {
    RunGuarded("TilvaneSrc.Q_WriteSettings", [&] { WriteRecord(host, id, ini, record); });
}

}  // namespace spacegauge
