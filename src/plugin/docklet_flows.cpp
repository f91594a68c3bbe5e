#include "plugin/docklet_flows.h"

#include <string>
#include <utility>
#include <vector>

#include "host/host_services.h"
#include "label/expand_label.h"
#include "launch/command_launch.h"
#include "render/docklet_paint.h"
#include "settings/settings_paths.h"
#include "settings/settings_store.h"
#include "win32/background_worker.h"
#include "win32/error_box.h"
#include "win32/text_convert.h"

namespace spacegauge {
namespace {

// Sets a flag for one scope and tells whether it was set already.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag), before_(std::exchange(flag, true)) {}
    ~FlagScope() { flag_ = before_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
    bool wasSet() const { return before_; }

  private:
    bool& flag_;
    const bool before_;
};

// After each of our loops (an error box, the dialog, a wait): the dock may have finalized the
// plug-in from inside it, and nothing is left to do the work for.
void StopIfFinalized(const PluginState& state) {
    if (state.finalized) throw Cancelled();
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::int32_t Extent(std::int32_t low, std::int32_t high) {
    return std::int32_t(std::uint32_t(high) - std::uint32_t(low));
}

}  // namespace

const SettingsRecord& ReadDockletSettings(PluginState& state, InstanceId id) {
    SettingsRecord read = Q_ReadSettings(state.ini, id, state.lastRead, state.DefaultIconPath);
    StopIfFinalized(state);
    // Stored only now: the read's error box lets the dock call in, and what a nested read
    // leaves must not outlast this one.
    Docklet& docklet = state.docklets[id];
    state.lastRead = read;
    docklet.record = std::move(read);
    docklet.mailbox->Publish(docklet.record);
    return docklet.record;
}

void CreateDocklet(PluginState& state, InstanceId id) {
    state.DefaultIconPath = DefaultIconFilePath();
    HostSetCaption(id, L"Spacegauge");
    ReadDockletSettings(state, id);
    Docklet& docklet = state.docklets[id];
    StartRefreshThread(docklet.clock, id, docklet.mailbox);
}

void DrawDocklet(PluginState& state, InstanceId id, void** hostBitmap) {
    // A copy: a volume's late answer is waited for with sent messages dispatched, so the dock
    // may draw another docklet in between.
    const SettingsRecord r = ReadDockletSettings(state, id);
    const std::wstring icon =
        IsFile(r.IconSource) ? r.IconSource : AnsiToWide(state.DefaultIconPath);
    const std::string label = ExpandLabel(r.LabelText, r.Drive);
    const std::string caption = ExpandLabel(r.DockletCaption, r.Drive);
    HostSetCaption(id, AnsiToWide(caption));
    const HostRect rect = HostGetRect(id);
    PaintDocklet({r, label, icon, Extent(rect.left, rect.right), Extent(rect.top, rect.bottom)},
                 hostBitmap);
}

bool ConfigureDocklet(PluginState& state, InstanceId id) {
    return RunGuarded("SpacegaugeSrc.Q_OnEdit", [&] {
        // A second configure that the dock starts from inside the first one's loops (its
        // read's error box, the dialog) is refused, even before the dialog shows: it would
        // store settings the outer one then overwrites with what it read before.
        const FlagScope configuring(state.configuring);
        SettingsRecord edited = ReadDockletSettings(state, id);
        if (configuring.wasSet()) throw Exception("Cannot make a visible window modal");
        // A finalization during the dialog ends it as Cancel; the state lives on until the
        // outermost call of the dock returns.
        if (state.FormSettings.ShowModal(edited) == 1 && !state.finalized) {
            Docklet& docklet = state.docklets[id];
            state.lastRead = edited;
            docklet.record = edited;
            Q_WriteSettings(state.ini, id, edited);
            docklet.mailbox->Publish(docklet.record);
        }
        HostRequestRedraw(id);
    });
}

void ClickDocklet(PluginState& state) {
    LaunchCommand(state.lastRead.Command);
}

void FinalizePlugin(PluginState& state) {
    state.finalized = true;
    CloseHostServices();
    // Called from inside the dialog's loop: the dialog ends as Cancel.
    state.FormSettings.EndModal();
    std::vector<std::unique_ptr<TClockThread>> clocks;
    for (auto& [id, docklet] : state.docklets)
        if (docklet.clock) clocks.push_back(std::move(docklet.clock));
    StopRefreshThreads(std::move(clocks));
    // So that the FreeLibrary that follows unloads the library; only a worker stuck on a
    // drive that does not answer keeps it (and then itself) until the answer comes.
    EndIdleBackgroundWorkers();
}

}  // namespace spacegauge
