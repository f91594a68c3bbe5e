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
        // The dock may have finalized the plug-in from inside the read's error box.
        if (HostServicesClosed()) throw Cancelled();
        TFormSettings* const form = FormSettings.get();
        if (!form) throw Exception("The settings dialog is not available.");
        // A finalization during the dialog ends it as Cancel; the form lives on until the
        // outermost call of the dock returns.
        if (form->ShowModal() == 1 && !HostServicesClosed()) {
            form->CopyControlsToRecord();
            Q_WriteSettings(id);
            PublishLabelSource(id, form->record);
        }
        HostRequestRedraw(id);
    });
}

}  // namespace spacegauge
