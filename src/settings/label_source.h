#pragma once
// What a refresh thread needs of one instance's settings. The host's thread rewrites the
// settings record at every read, so each instance's copy is replaced whole under a lock and
// the refresh threads only ever take copies of it.
#include <cstdint>
#include <string>

#include "host/docklet_host.h"
#include "settings/settings_record.h"

namespace spacegauge {

struct LabelSource {
    std::string labelText;
    char drive = 0;
    std::int32_t update = 0;
};

// Host's thread: the instance's copy from the record as it stands.
void PublishLabelSource(InstanceId id, const SettingsRecord& record);

// Any thread: the instance's latest copy; empty when none was published.
LabelSource LabelSourceOf(InstanceId id);

}  // namespace spacegauge
