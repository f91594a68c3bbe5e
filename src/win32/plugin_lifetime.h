#pragma once
// Whether the dock still wants the plug-in's work. From Q_Finalization until a new
// Q_Initialization nothing new starts: no thread, no drive query, no error box, no host call.
// Calls still on their way out of a loop of ours then end quietly instead.
namespace spacegauge {

void OpenPlugin();   // Q_Initialization
void ClosePlugin();  // Q_Finalization
bool PluginClosed();

}  // namespace spacegauge
