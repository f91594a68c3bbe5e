#include "settings/settings_store.h"

#include <optional>
#include <vector>

#include "host/host_services.h"
#include "settings/text_forms.h"
#include "win32/error_box.h"
#include "win32/text_convert.h"

namespace spacegauge {
namespace {

// What a missing key reads as, in the text forms of the file.
constexpr char kDefaultLabelColor[] = "$ffffff";
constexpr char kDefaultLabelSize[] = "24";
constexpr char kDefaultLabelText[] = "C: $up%";
constexpr char kDefaultDriveText[] = {kDefaultDrive, '\0'};
constexpr char kDefaultCommand[] = "!!explorer.exe!! /e, C:";
constexpr char kDefaultUpdate[] = "60";
constexpr bool kDefaultDrawOutline = true;
constexpr std::int32_t kDefaultOutlineWidth = 1;
constexpr char kDefaultOutlineColor[] = "$00A6671A";
constexpr std::int32_t kDefaultHorizontalPos = 1;
constexpr std::int32_t kDefaultVerticalPos = 2;
constexpr char kDefaultCaption[] = "Drive: C -  Free: $rgb.gb - Total: $tgb.gb";

char DriveFromText(const std::string& text) {
    if (text.empty()) throw Exception("'' is not a valid drive letter");
    return text[0];
}

// Every key is read into its field. A bad value costs only itself: its field keeps what it
// held (the docklet's own earlier value, or the default), every other key is read as usual,
// and the first bad value is reported once the whole section has been read.
void ReadRecord(InstanceId id, const TIniFile& ini, const std::string& defaultIconPath,
                SettingsRecord& r) {
    std::optional<std::string> firstBad;
    const auto read = [&firstBad](auto&& readKey) {
        try {
            readKey();
        } catch (const Exception& bad) {
            if (!firstBad) firstBad = bad.what();
        }
    };
    read([&] {
        r.IconSource =
            ThreadAnsiToWide(ini.ReadString(SectionName(id), "Iconsource", defaultIconPath));
    });
    read([&] {
        r.LabelColor =
            ColorFromText(ini.ReadString(SectionName(id), "LabelColor", kDefaultLabelColor));
    });
    read([&] {
        r.LabelSize =
            StrictIntegerFromText(ini.ReadString(SectionName(id), "LabelSize", kDefaultLabelSize));
    });
    read([&] { r.LabelText = ini.ReadString(SectionName(id), "LabelText", kDefaultLabelText); });
    read([&] {
        r.Drive = DriveFromText(ini.ReadString(SectionName(id), "Drive", kDefaultDriveText));
    });
    read([&] {
        r.Command = CommandFromIniText(ini.ReadString(SectionName(id), "Command", kDefaultCommand));
    });
    read([&] {
        r.Update = StrictIntegerFromText(ini.ReadString(SectionName(id), "Update", kDefaultUpdate));
    });
    read(
        [&] { r.DrawOutline = ini.ReadBool(SectionName(id), "DrawOutline", kDefaultDrawOutline); });
    read([&] {
        r.OutlineWidth = ini.ReadInteger(SectionName(id), "OutlineWidth", kDefaultOutlineWidth);
    });
    read([&] {
        r.OutlineColor =
            ColorFromText(ini.ReadString(SectionName(id), "OutlineColor", kDefaultOutlineColor));
    });
    read([&] {
        r.HorizontalPos = ini.ReadInteger(SectionName(id), "HorizontalPos", kDefaultHorizontalPos);
    });
    read([&] {
        r.VerticalPos = ini.ReadInteger(SectionName(id), "VerticalPos", kDefaultVerticalPos);
    });
    read([&] {
        r.DockletCaption = ini.ReadString(SectionName(id), "DockletCaption", kDefaultCaption);
    });
    if (firstBad) throw Exception(*firstBad);
}

void WriteRecord(InstanceId id, TIniFile& ini, const SettingsRecord& r) {
    // The host is asked for the section before every key, as it would be for thirteen profile
    // writes. All keys go into one section in one save: should a host answer differently from
    // one key to the next, which a sane host never does, its first answer names the section.
    std::string section;
    std::vector<IniEntry> entries;
    const auto add = [&](const char* key, std::string value) {
        std::string asked = SectionName(id);
        if (entries.empty()) section = std::move(asked);
        entries.push_back({key, std::move(value)});
    };
    add("IconSource", WideToThreadAnsi(r.IconSource));
    add("LabelSize", DecimalText(r.LabelSize));
    add("LabelColor", ColorToText(r.LabelColor));
    add("LabelText", r.LabelText);
    add("Drive", std::string(1, r.Drive));
    add("Command", CommandToIniText(r.Command));
    add("Update", DecimalText(r.Update));
    add("DrawOutline", r.DrawOutline ? "1" : "0");
    add("OutlineWidth", DecimalText(r.OutlineWidth));
    add("OutlineColor", ColorToText(r.OutlineColor));
    add("HorizontalPos", DecimalText(r.HorizontalPos));
    add("VerticalPos", DecimalText(r.VerticalPos));
    add("DockletCaption", r.DockletCaption);
    ini.WriteSection(section, entries);
}

}  // namespace

SettingsRecord DefaultSettings(const std::string& defaultIconPath) {
    SettingsRecord r;
    r.IconSource = ThreadAnsiToWide(defaultIconPath);
    r.LabelColor = ColorFromText(kDefaultLabelColor);
    r.LabelText = kDefaultLabelText;
    r.LabelSize = StrictIntegerFromText(kDefaultLabelSize);
    r.Drive = kDefaultDrive;
    r.Command = CommandFromIniText(kDefaultCommand);
    r.Update = StrictIntegerFromText(kDefaultUpdate);
    r.DrawOutline = kDefaultDrawOutline;
    r.OutlineWidth = kDefaultOutlineWidth;
    r.OutlineColor = ColorFromText(kDefaultOutlineColor);
    r.VerticalPos = kDefaultVerticalPos;
    r.HorizontalPos = kDefaultHorizontalPos;
    r.DockletCaption = kDefaultCaption;
    return r;
}

std::string SectionName(InstanceId id) {
    return "Spacegauge" + std::to_string(HostGetInstanceIndex(id));
}

SettingsRecord Q_ReadSettings(const TIniFile& ini, InstanceId id, SettingsRecord record,
                              const std::string& defaultIconPath) {
    RunGuarded("TilvaneSrc.Q_ReadSettings", [&] { ReadRecord(id, ini, defaultIconPath, record); });
    return record;
}

void Q_WriteSettings(TIniFile& ini, InstanceId id, const SettingsRecord& record) {
    RunGuarded("TilvaneSrc.Q_WriteSettings", [&] { WriteRecord(id, ini, record); });
}

}  // namespace spacegauge
