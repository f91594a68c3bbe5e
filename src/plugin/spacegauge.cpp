// The library's boundary: its three exports, the seven handlers the host calls through its
// record, and the life of the library and of an instance. Nothing thrown inside may reach
// the host, so every entry point ends in a guard.
//
// A modal loop of ours (the settings dialog, an error box, a wait that dispatches sent
// messages) lets the dock call in again on its thread, even to finalize the plug-in. So the
// form and the INI file object that a call further down the stack still uses are freed only
// when the dock's outermost call returns, and once finalization has begun every handler
// returns at once and no host service is called any more.
#include <windows.h>

#include <memory>
#include <vector>

#include "dialog/configure_flow.h"
#include "host/docklet_host.h"
#include "host/host_services.h"
#include "label/clock_thread.h"
#include "launch/command_launch.h"
#include "render/docklet_draw.h"
#include "settings/form_settings.h"
#include "settings/ini_file.h"
#include "settings/plugin_state.h"
#include "settings/settings_store.h"
#include "win32/background_worker.h"
#include "win32/error_box.h"

using namespace spacegauge;

namespace {

// The dock's calls on its thread that have not returned yet (host's thread only).
int g_callDepth = 0;
std::vector<std::unique_ptr<TIniFile>> g_retiredIniFiles;
std::vector<std::unique_ptr<TFormSettings>> g_retiredForms;

// One call of the dock; the outermost one frees what finalization retired.
class DockCall {
  public:
    DockCall() { ++g_callDepth; }
    ~DockCall() {
        if (--g_callDepth > 0) return;
        g_retiredIniFiles.clear();
        g_retiredForms.clear();
    }
    DockCall(const DockCall&) = delete;
    DockCall& operator=(const DockCall&) = delete;
};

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
        SetHostRecord(host);
        HostSetPluginName("Spacegauge");
        void* const handlers[kHandlerSlots] = {
            reinterpret_cast<void*>(&Q_OnCreate), reinterpret_cast<void*>(&Q_Stub2),
            reinterpret_cast<void*>(&Q_OnClick),  reinterpret_cast<void*>(&Q_OnEdit),
            reinterpret_cast<void*>(&Q_Stub5),    reinterpret_cast<void*>(&Q_Stub6),
            reinterpret_cast<void*>(&Q_OnDraw)};
        for (int slot = 0; slot < kHandlerSlots; ++slot) host->handlers[slot] = handlers[slot];
        HostSetFlag(1);
        FormSettings = std::make_unique<TFormSettings>();
        IniFile = std::make_unique<TIniFile>(SettingsFilePath());
    });
    return TRUE;
}

BOOL WINAPI Q_Finalization() {
    const DockCall call;
    RunGuarded("SpacegaugeSrc.Q_Finalization", [] {
        if (HostServicesClosed()) return;  // finalized already
        CloseHostServices();
        // Called from inside the dialog's loop: the dialog ends as Cancel.
        if (FormSettings) FormSettings->EndModal();
        StopAllRefreshThreads();
        // So that the FreeLibrary that follows unloads the library; only a worker stuck on a
        // drive that does not answer keeps it (and then itself) until the answer comes.
        EndIdleBackgroundWorkers();
        g_retiredIniFiles.push_back(std::move(IniFile));
        g_retiredForms.push_back(std::move(FormSettings));
    });
    return TRUE;
}

WORD WINAPI GetMagicID() {
    return 0xFFFF;
}

BOOL WINAPI Q_OnCreate(InstanceId id) {
    const DockCall call;
    if (HostServicesClosed()) return TRUE;
    RunGuarded("SpacegaugeSrc.Q_OnCreate", [&] {
        DefaultIconPath = DefaultIconFilePath();
        HostSetCaption(id, L"Spacegauge");
        LastCreatedInstance = id;
        Q_ReadSettings(id);
        if (HostServicesClosed()) return;  // finalized from inside the read's error box
        StartRefreshThread(id);
    });
    return TRUE;
}

BOOL WINAPI Q_Stub2(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
    return TRUE;
}

BOOL WINAPI Q_OnClick(std::uintptr_t) {
    const DockCall call;
    if (HostServicesClosed()) return TRUE;
    RunGuarded("SpacegaugeSrc.Q_OnClick", [] { LaunchCommand(); });
    return TRUE;
}

BOOL WINAPI Q_OnEdit(InstanceId id) {
    const DockCall call;
    if (HostServicesClosed()) return TRUE;
    // ConfigureInstance has its own guard with the box the user knows; this one only keeps
    // anything it might miss from unwinding into the host.
    bool completed = false;
    RunGuarded("SpacegaugeSrc.Q_OnEdit", [&] { completed = ConfigureInstance(id); });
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
    if (HostServicesClosed()) return TRUE;
    RunGuarded("SpacegaugeSrc.Q_OnDraw", [&] { DrawDocklet(id, bitmap); });
    return TRUE;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}

}  // extern "C"
