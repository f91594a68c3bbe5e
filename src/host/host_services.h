#pragma once
// Calls into the host. Both words of a service are read from the record at every call.
#include <cstdint>
#include <string>

#include "host/docklet_host.h"
#include "win32/exception.h"
#include "win32/plugin_lifetime.h"

namespace spacegauge {

// The record one Q_Initialization handed over, and the session it opened: every call into the
// host goes through the record of the session it is made for. Once that session has ended (by
// its Q_Finalization, or retired by a second Q_Initialization) every service throws Cancelled
// rather than call the dock, so that a call still on its way out unwinds quietly, and nothing
// of an old session reaches a new one's record.
struct HostLink {
    TDockletHost* record = nullptr;
    SessionId session = 0;
};

void HostSetPluginName(const HostLink& host, const char* name);
void HostSetCaption(const HostLink& host, InstanceId id,
                    const std::wstring& caption);  // empty -> null pointer
std::int32_t HostGetInstanceIndex(const HostLink& host, InstanceId id);
void HostSetFlag(const HostLink& host, std::uintptr_t value);
HostRect HostGetRect(const HostLink& host, InstanceId id);
void HostRequestRedraw(const HostLink& host, InstanceId id);

}  // namespace spacegauge
