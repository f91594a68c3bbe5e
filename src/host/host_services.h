#pragma once
// Calls into the host. Both words of a service are read from the record at every call.
#include <cstdint>
#include <string>

#include "host/docklet_host.h"
#include "win32/exception.h"

namespace spacegauge {

// Set by Q_Initialization, which opens the plug-in (win32/plugin_lifetime.h); read by both the
// host's thread and the refresh threads.
void SetHostRecord(TDockletHost* host);
TDockletHost* HostRecord();

// Once the dock has finalized the plug-in it expects no more calls: every service then throws
// Cancelled, so that a call still on its way out (one the dock finalized the plug-in under,
// from inside a modal loop of ours) unwinds quietly instead of calling the dock.

void HostSetPluginName(const char* name);
void HostSetCaption(InstanceId id, const std::wstring& caption);  // empty -> null pointer
std::int32_t HostGetInstanceIndex(InstanceId id);
void HostSetFlag(std::uintptr_t value);
HostRect HostGetRect(InstanceId id);
void HostRequestRedraw(InstanceId id);

}  // namespace spacegauge
