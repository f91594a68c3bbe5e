#pragma once
// What the plug-in does for each call of the dock, top to bottom. Each flow works on the state
// it is handed, on the dock's thread; a flow the dock finalizes the plug-in under (from inside
// a loop of ours) ends with Cancelled, which the exports' guards take quietly.
#include "host/docklet_host.h"
#include "plugin/plugin_state.h"

namespace spacegauge {

void CreateDocklet(PluginState& state, InstanceId id);
void DrawDocklet(PluginState& state, InstanceId id, void** hostBitmap);
// False when an error ended it (the error box has been shown).
bool ConfigureDocklet(PluginState& state, InstanceId id);
void ClickDocklet(PluginState& state);
// Q_Finalization: closes the plug-in, then ends the state's session.
void FinalizePlugin(PluginState& state);
// Ends what the state's session started (win32/plugin_lifetime.h): the dialog ends as Cancel,
// the refresh threads and idle workers are waited for within kSessionEndWaitMs, queued jobs
// are dropped. For a state a second Q_Initialization retired, whose session it has ended.
void EndSession(PluginState& state);

// Reads the docklet's section and hands its refresh thread its copy; the settings read last
// are then the docklet's.
const SettingsRecord& ReadDockletSettings(PluginState& state, InstanceId id);

}  // namespace spacegauge
