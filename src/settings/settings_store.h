#pragma once
// Reading and writing one instance's section of settings.ini.
#include <string>

#include "host/host_services.h"
#include "settings/ini_file.h"
#include "settings/settings_record.h"

namespace spacegauge {

// "Spacegauge" and the host's index for the instance; asks the host at every call.
std::string SectionName(const HostLink& host, InstanceId id);

// What every key reads as when it is missing.
SettingsRecord DefaultSettings(const std::string& defaultIconPath);

// The instance's settings: `record` with every key of the section read into it, the default
// where a key is missing. A bad value leaves its field as `record` had it and costs no other
// key. Reports its own failures in the error box (the first bad value, once) and returns
// normally.
SettingsRecord Q_ReadSettings(const TIniFile& ini, const HostLink& host, InstanceId id,
                              SettingsRecord record, const std::string& defaultIconPath);

// Stores every field into the instance's section. Reports its own failures in the error box.
void Q_WriteSettings(TIniFile& ini, const HostLink& host, InstanceId id,
                     const SettingsRecord& record);

}  // namespace spacegauge
