#include "settings/settings_store.h"

#include <optional>
#include <vector>

#include "host/host_services.h"
#include "settings/form_settings.h"
#include "settings/ini_file.h"
#include "settings/label_source.h"
#include "settings/plugin_state.h"
#include "settings/text_forms.h"
#include "win32/error_box.h"
#include "win32/text_convert.h"

namespace spacegauge {
namespace {

TIniFile& Ini() {
    if (!IniFile) throw Exception("The settings file is not open.");
    return *IniFile;
}

SettingsRecord& Record() {
    if (!FormSettings) throw Exception("The settings are not loaded.");
    return FormSettings->record;
}

// Each field is set as soon as its key is read, so a bad value leaves the earlier fields
// updated and the later ones as they were.
void ReadRecord(InstanceId id, TIniFile& ini, SettingsRecord& r) {
    r.IconSource = AnsiToWide(ini.ReadString(SectionName(id), "Iconsource", DefaultIconPath));
    r.LabelColor = ColorFromText(ini.ReadString(SectionName(id), "LabelColor", "$ffffff"));
    r.LabelSize = StrictIntegerFromText(ini.ReadString(SectionName(id), "LabelSize", "24"));
    r.LabelText = ini.ReadString(SectionName(id), "LabelText", "C: $up%");
    const std::string drive = ini.ReadString(SectionName(id), "Drive", {kDefaultDrive});
    if (drive.empty()) throw Exception("'' is not a valid drive letter");
    r.Drive = drive[0];
    r.Command =
        CommandFromIniText(ini.ReadString(SectionName(id), "Command", "!!explorer.exe!! /e, C:"));
    r.Update = StrictIntegerFromText(ini.ReadString(SectionName(id), "Update", "60"));
    r.DrawOutline = ini.ReadBool(SectionName(id), "DrawOutline", true);
    r.OutlineWidth = ini.ReadInteger(SectionName(id), "OutlineWidth", 1);
    r.OutlineColor = ColorFromText(ini.ReadString(SectionName(id), "OutlineColor", "$00A6671A"));
    r.HorizontalPos = ini.ReadInteger(SectionName(id), "HorizontalPos", 1);
    r.VerticalPos = ini.ReadInteger(SectionName(id), "VerticalPos", 2);
    r.DockletCaption = ini.ReadString(SectionName(id), "DockletCaption",
                                      "Drive: C -  Free: $rgb.gb - Total: $tgb.gb");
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
    add("IconSource", WideToAnsi(r.IconSource));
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

std::string SectionName(InstanceId id) {
    return "Spacegauge" + std::to_string(HostGetInstanceIndex(id));
}

void Q_ReadSettings(InstanceId id) {
    // Read into a copy that replaces the record only after the error box has gone: the box's
    // message loop lets the dock call in, and what a nested read leaves in the record must not
    // outlast this read.
    std::optional<SettingsRecord> read;
    RunGuarded("TilvaneSrc.Q_ReadSettings", [&] {
        read = Record();
        ReadRecord(id, Ini(), *read);
    });
    // The instance's refresh schedule works on its own copy, taken at every read.
    RunGuarded("TilvaneSrc.Q_ReadSettings", [&] {
        if (!read || !FormSettings) return;
        FormSettings->record = std::move(*read);
        PublishLabelSource(id, FormSettings->record);
    });
}

void Q_WriteSettings(InstanceId id) {
    RunGuarded("TilvaneSrc.Q_WriteSettings", [&] { WriteRecord(id, Ini(), Record()); });
}

}  // namespace spacegauge
