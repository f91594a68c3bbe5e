#include "win32/plugin_lifetime.h"

#include <atomic>

namespace spacegauge {
namespace {

// Written on the dock's thread, read by every thread of ours.
std::atomic<bool> g_closed{false};

}  // namespace

void OpenPlugin() {
    g_closed.store(false, std::memory_order_release);
}

void ClosePlugin() {
    g_closed.store(true, std::memory_order_release);
}

bool PluginClosed() {
    return g_closed.load(std::memory_order_acquire);
}

}  // namespace spacegauge
