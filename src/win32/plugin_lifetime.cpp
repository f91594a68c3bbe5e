#include "win32/plugin_lifetime.h"

#include <windows.h>

#include <atomic>
#include <utility>
#include <vector>

namespace spacegauge {
namespace {

// The session opened last, times two, plus one when it is closed: one word, so that a thread
// never sees a session and a closing that do not belong together. Written on the dock's thread,
// read by every thread of ours.
std::atomic<std::uint32_t> g_session{0};

// Both belong to the dock's thread. Nothing retired is destroyed when the library unloads: a
// dock that unloads it without finalizing leaves the state to the process rather than have
// windows destroyed on the unloading thread or GDI+ objects after the dock shut GDI+ down.
int g_callDepth = 0;
std::vector<std::shared_ptr<void>>& Retired() {
    static auto* retired = new std::vector<std::shared_ptr<void>>;
    return *retired;
}

HMODULE ModuleOf(const void* address, DWORD flags) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | flags,
                       static_cast<LPCWSTR>(address), &module);
    return module;
}

}  // namespace

DockCall::DockCall() {
    ++g_callDepth;
}

DockCall::~DockCall() {
    if (g_callDepth == 1) {
        // Taken out of the list before it is destroyed: what a nested call retires meanwhile
        // waits for the next round.
        while (!Retired().empty()) std::exchange(Retired(), {}).clear();
    }
    --g_callDepth;
}

void DockCall::PinLibraryIfNested() const {
    if (g_callDepth > 1)
        ModuleOf(reinterpret_cast<const void*>(&HoldThisLibrary), GET_MODULE_HANDLE_EX_FLAG_PIN);
}

void Retire(std::shared_ptr<void> object) {
    if (object) Retired().push_back(std::move(object));
}

ScopedModule HoldThisLibrary() {
    return ScopedModule(ModuleOf(reinterpret_cast<const void*>(&HoldThisLibrary), 0));
}

bool MayWaitForHostCaller() {
    // Only inside such an answer can the dock's thread be what the host call waits for: every
    // wait of ours dispatches the messages that call may send.
    return !InSendMessage();
}

SessionId OpenPlugin() {
    const SessionId next = CurrentSession() + 1;
    g_session.store(next * 2, std::memory_order_release);
    return next;
}

void ClosePlugin() {
    g_session.fetch_or(1, std::memory_order_acq_rel);
}

bool PluginClosed() {
    return (g_session.load(std::memory_order_acquire) & 1) != 0;
}

SessionId CurrentSession() {
    return g_session.load(std::memory_order_acquire) / 2;
}

bool SessionOpen(SessionId session) {
    return g_session.load(std::memory_order_acquire) == session * 2;
}

}  // namespace spacegauge
