#include "dialog/configure_flow.h"

#include "host/host_services.h"
#include "settings/form_settings.h"
#include "settings/label_source.h"
#include "settings/settings_store.h"
#include "win32/error_box.h"

namespace spacegauge {
namespace {

// From the start of a configure to its end (host's thread only). A second configure that
// the dock starts from inside the first one's loops (its read's error box, the dialog) is
// refused, even before the dialog shows: it would store settings the outer one then
// overwrites with what it read before.
bool g_configuring = false;

class ConfiguringScope {
  public:
    ConfiguringScope() : nested_(g_configuring) { g_configuring = true; }
    ~ConfiguringScope() { g_configuring = nested_; }
    ConfiguringScope(const ConfiguringScope&) = delete;
    ConfiguringScope& operator=(const ConfiguringScope&) = delete;
    bool nested() const { return nested_; }

  private:
    const bool nested_;
};

}  // namespace

bool ConfigureInstance(InstanceId id) {
    return RunGuarded("SpacegaugeSrc.Q_OnEdit", [&] {
        const ConfiguringScope configuring;
        Q_ReadSettings(id);
        // The dock may have finalized the plug-in from inside the read's error box.
        if (HostServicesClosed()) throw Cancelled();
        if (configuring.nested()) throw Exception("Cannot make a visible window modal");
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
