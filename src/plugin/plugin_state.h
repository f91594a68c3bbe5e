#pragma once
// Everything the plug-in keeps from Q_Initialization to Q_Finalization, in one owner that the
// exports hand down to the flows. It belongs to the dock's thread; what a refresh thread needs
// reaches it through its docklet's mailbox.
//
// Members are named in lowerCamelCase. The names the plug-in's own things have always had keep
// their spelling: DefaultIconPath and FormSettings, and the record's fields, which are the INI
// keys (settings_record.h); a reader follows them from the file and the boxes to the code.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "dialog/form_settings.h"
#include "host/docklet_host.h"
#include "host/host_services.h"
#include "label/refresh_thread.h"
#include "label/refresh_mailbox.h"
#include "render/docklet_icon.h"
#include "settings/ini_file.h"
#include "settings/settings_record.h"
#include "win32/scoped_handles.h"
#include "win32/plugin_lifetime.h"

namespace spacegauge {

struct Docklet {
    bool read = false;      // its section has been read at least once
    SettingsRecord record;  // as its section was read last, or as OK stored it
    std::shared_ptr<RefreshMailbox> mailbox = std::make_shared<RefreshMailbox>();
    std::unique_ptr<TClockThread> clock;  // from Q_OnCreate
    DockletIcon icon;                     // its picture as last drawn
};

struct PluginState {
    PluginState(HostLink link, std::string settingsPath)
        : host(link), ini(std::move(settingsPath)) {}
    PluginState(const PluginState&) = delete;
    PluginState& operator=(const PluginState&) = delete;

    // The library stays loaded while the state lives, and with it the procedure of the dialog's
    // window (win32/plugin_lifetime.h).
    ScopedModule library{HoldThisLibrary()};
    const HostLink host;  // the record and session of the Q_Initialization that made it
    TIniFile ini;
    std::string DefaultIconPath;  // set by Q_OnCreate
    TFormSettings FormSettings;   // the settings dialog, hidden between configures
    std::map<InstanceId, Docklet> docklets;
    std::optional<InstanceId> lastRead;  // whose settings were read last: a click runs its command
    bool configuring = false;            // a configure runs, further down the stack
    // Its session has ended (Q_Finalization, or retired by a second Q_Initialization): calls
    // still on their way out stop quietly.
    bool finalized = false;
};

}  // namespace spacegauge
