// The library's boundary: its three exports and the seven handlers the host calls through its
// record. Each is a short forward into the flow of that call (docklet_flows.h), working on the
// one state object that Q_Initialization creates; nothing thrown inside may reach the host, so
// every entry point ends in a guard. A modal loop of ours lets the dock call in again on its
// thread, even to finalize or initialize the plug-in anew: how the state then lives and goes is
// in win32/plugin_lifetime.h.
#include <windows.h>

#include <memory>
#include <utility>

#include "host/docklet_host.h"
#include "host/host_services.h"
#include "plugin/docklet_flows.h"
#include "plugin/plugin_state.h"
#include "settings/settings_paths.h"
#include "win32/error_box.h"
#include "win32/plugin_lifetime.h"

using namespace spacegauge;

namespace {

// The dock's thread's, from Q_Initialization to Q_Finalization; never destroyed when the
// library unloads.
PluginState* g_state = nullptr;

void RetireState() {
    Retire(std::unique_ptr<PluginState>(std::exchange(g_state, nullptr)));
}

// Runs `flow` on the live state; nothing when there is none (before Q_Initialization, after
// Q_Finalization).
template <typename Flow>
void WithState(const char* caption, Flow&& flow) {
    PluginState* const state = g_state;
    if (!state || PluginClosed()) return;
    RunGuarded(caption, [&] { flow(*state); });
}

}  // namespace

extern "C" {

BOOL WINAPI Q_OnCreate(InstanceId id);
BOOL WINAPI Q_Stub2(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
BOOL WINAPI Q_OnClick(std::uintptr_t);
BOOL WINAPI Q_OnEdit(InstanceId id);
BOOL WINAPI Q_Stub5(std::uintptr_t, std::uintptr_t, std::uintptr_t);
BOOL WINAPI Q_Stub6(std::uintptr_t);
BOOL WINAPI Q_OnDraw(InstanceId id, void** bitmap);

BOOL WINAPI Q_Initialization(TDockletHost* host) {
    const DockCall call;
    RunGuarded("SpacegaugeSrc.Q_Initialization", [&] {
        // A new session: nothing of the one before reaches the dock from now on.
        const HostLink link{host, OpenPlugin()};
        // A call further down the stack may still use the state of an earlier initialization.
        if (PluginState* const before = g_state) {
            RetireState();
            EndSession(*before);
        }
        HostSetPluginName(link, "Spacegauge");
        void* const handlers[kHandlerSlots] = {
            HandlerSlot<OnCreateFn>(&Q_OnCreate), HandlerSlot<Stub2Fn>(&Q_Stub2),
            HandlerSlot<OnClickFn>(&Q_OnClick),   HandlerSlot<OnEditFn>(&Q_OnEdit),
            HandlerSlot<Stub5Fn>(&Q_Stub5),       HandlerSlot<Stub6Fn>(&Q_Stub6),
            HandlerSlot<OnDrawFn>(&Q_OnDraw)};
        for (int slot = 0; slot < kHandlerSlots; ++slot) host->handlers[slot] = handlers[slot];
        HostSetFlag(link, 1);
        g_state = new PluginState(link, SettingsFilePath());
    });
    return TRUE;
}

BOOL WINAPI Q_Finalization() {
    const DockCall call;
    // From inside a loop of ours the dock may go on to unload the library before that loop has
    // returned into it.
    call.PinLibraryIfNested();
    WithState("SpacegaugeSrc.Q_Finalization", [](PluginState& state) {
        RetireState();
        FinalizePlugin(state);
    });
    return TRUE;
}

WORD WINAPI GetMagicID() {
    return 0xFFFF;
}

BOOL WINAPI Q_OnCreate(InstanceId id) {
    const DockCall call;
    WithState("SpacegaugeSrc.Q_OnCreate", [&](PluginState& state) { CreateDocklet(state, id); });
    return TRUE;
}

BOOL WINAPI Q_Stub2(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
    return TRUE;
}

BOOL WINAPI Q_OnClick(std::uintptr_t) {
    const DockCall call;
    WithState("SpacegaugeSrc.Q_OnClick", [](PluginState& state) { ClickDocklet(state); });
    return TRUE;
}

BOOL WINAPI Q_OnEdit(InstanceId id) {
    const DockCall call;
    // The configure flow has its own guard with the box the user knows; this one only keeps
    // anything it might miss from unwinding into the host.
    bool completed = true;
    WithState("SpacegaugeSrc.Q_OnEdit",
              [&](PluginState& state) { completed = ConfigureDocklet(state, id); });
    return completed ? TRUE : FALSE;
}

BOOL WINAPI Q_Stub5(std::uintptr_t, std::uintptr_t, std::uintptr_t) {
    return TRUE;
}

BOOL WINAPI Q_Stub6(std::uintptr_t) {
    return TRUE;
}

BOOL WINAPI Q_OnDraw(InstanceId id, void** bitmap) {
    const DockCall call;
    // The dock reads its variable after we return: whatever stops the draw early (a
    // finalization, a bitmap GDI+ cannot make) must read as "no picture".
    *bitmap = nullptr;
    WithState("SpacegaugeSrc.Q_OnDraw",
              [&](PluginState& state) { DrawDocklet(state, id, bitmap); });
    return TRUE;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}

}  // extern "C"
