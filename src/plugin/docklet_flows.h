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
void FinalizePlugin(PluginState& state);

// Reads the docklet's section and hands its refresh thread its copy; the settings read last
// are then the docklet's.
const SettingsRecord& ReadDockletSettings(PluginState& state, InstanceId id);

}  // namespace spacegauge
