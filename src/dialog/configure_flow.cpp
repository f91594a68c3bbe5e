#include "dialog/configure_flow.h"

#include "host/host_services.h"
#include "settings/form_settings.h"
#include "settings/label_source.h"
#include "settings/settings_store.h"
#include "win32/error_box.h"

namespace spacegauge {

bool ConfigureInstance(InstanceId id) {
    return RunGuarded("SpacegaugeSrc.Q_OnEdit", [&] {
        Q_ReadSettings(id);
        if (!FormSettings) throw Exception("The settings dialog is not available.");
        if (FormSettings->ShowModal() == 1) {
            FormSettings->CopyControlsToRecord();
            Q_WriteSettings(id);
            PublishLabelSource(id, FormSettings->record);
        }
        HostRequestRedraw(id);
    });
}

}  // namespace spacegauge
