#pragma once
// Everything the plug-in keeps from Q_Initialization to Q_Finalization, in one owner that the
// exports hand down to the flows. It belongs to the dock's thread; what a refresh thread needs
// reaches it through its docklet's mailbox.
#include <map>
#include <memory>
#include <string>

#include "dialog/form_settings.h"
#include "host/docklet_host.h"
#include "label/clock_thread.h"
#include "label/refresh_mailbox.h"
#include "settings/ini_file.h"
#include "settings/settings_record.h"

namespace spacegauge {

struct Docklet {
    SettingsRecord record;  // as the docklet's section was read last
    std::shared_ptr<RefreshMailbox> mailbox = std::make_shared<RefreshMailbox>();
    std::unique_ptr<TClockThread> clock;  // from Q_OnCreate
};

struct PluginState {
    explicit PluginState(std::string settingsPath) : ini(std::move(settingsPath)) {}
    PluginState(const PluginState&) = delete;
    PluginState& operator=(const PluginState&) = delete;

    TIniFile ini;
    std::string DefaultIconPath;  // set by Q_OnCreate
    TFormSettings FormSettings;   // the settings dialog, hidden between configures
    std::map<InstanceId, Docklet> docklets;
    SettingsRecord lastRead;   // the settings read last, whoever they belong to
    bool configuring = false;  // a configure runs, further down the stack
    bool finalized = false;    // by Q_Finalization: calls still on their way out stop quietly
};

}  // namespace spacegauge
