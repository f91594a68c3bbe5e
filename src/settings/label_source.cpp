/*
 * Keeps one LabelSource per instance in a map behind g_lock. The host's thread replaces an entry
 * whole, and any thread reads back a copy, or a default-built one for an id never published.
 */
#include "settings/label_source.h"

#include <map>

#include "win32/win_handles.h"

namespace spacegauge {
namespace {

CriticalSection g_lock;
std::map<InstanceId, LabelSource>& Sources() {  // guarded by g_lock
    static std::map<InstanceId, LabelSource> sources;
    return sources;
}

}  // namespace

void PublishLabelSource(InstanceId id, const SettingsRecord& record) {
    // The copy is built before the lock is taken, so only the map assignment happens under it.
    LabelSource source{record.LabelText, record.Drive, record.Update};
    ScopedLock hold(g_lock);
    Sources()[id] = std::move(source);
}

LabelSource LabelSourceOf(InstanceId id) {
    ScopedLock hold(g_lock);
    const auto it = Sources().find(id);
    return it == Sources().end() ? LabelSource{} : it->second;
}

}  // namespace spacegauge
