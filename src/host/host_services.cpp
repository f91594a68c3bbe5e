/*
 * Forwards each host call to the service of that name in the record a HostLink points to, passing
 * the service's context along with the arguments. Host guards every call: a session that has ended
 * throws Cancelled before the record is even looked at, and a missing record throws Exception.
 */
#include "host/host_services.h"

namespace spacegauge {
namespace {

TDockletHost& Host(const HostLink& link) {
    if (!SessionOpen(link.session)) throw Cancelled();
    if (!link.record) throw Exception("The dock has not initialised the plug-in.");
    return *link.record;
}

}  // namespace

void HostSetPluginName(const HostLink& host, const char* name) {
    auto& s = Host(host).setPluginName;
    s.code(s.context, name);
}

void HostSetCaption(const HostLink& host, InstanceId id, const std::wstring& caption) {
    auto& s = Host(host).setCaption;
    s.code(s.context, id, caption.empty() ? nullptr : caption.c_str());
}

std::int32_t HostGetInstanceIndex(const HostLink& host, InstanceId id) {
    auto& s = Host(host).getInstanceIndex;
    return s.code(s.context, id);
}

void HostSetFlag(const HostLink& host, std::uintptr_t value) {
    auto& s = Host(host).setFlag;
    s.code(s.context, value);
}

HostRect HostGetRect(const HostLink& host, InstanceId id) {
    HostRect rect;  // the host fills all four fields
    auto& s = Host(host).getRect;
    // The rectangle to fill comes first here, ahead of the context, unlike in the other services.
    s.code(&rect, s.context, id);
    return rect;
}

void HostRequestRedraw(const HostLink& host, InstanceId id) {
    auto& s = Host(host).requestRedraw;
    s.code(s.context, id);
}

}  // namespace spacegauge
