#include "plugin/docklet_flows.h"

#include <string>
#include <utility>
#include <vector>

#include "host/host_services.h"
#include "label/disk_query.h"
#include "label/expand_label.h"
#include "label/volume_path.h"
#include "launch/command_launch.h"
#include "render/docklet_paint.h"
#include "settings/settings_paths.h"
#include "settings/settings_store.h"
#include "win32/background_worker.h"
#include "win32/error_box.h"
#include "win32/plugin_lifetime.h"
#include "win32/scoped_handles.h"
#include "win32/text_convert.h"

namespace spacegauge {
namespace {

// After each of our loops (an error box, the dialog, a wait): the dock may have finalized the
// plug-in from inside it, and nothing is left to do the work for.
void StopIfFinalized(const PluginState& state) {
    if (state.finalized) throw Cancelled();
}

std::int32_t Extent(std::int32_t low, std::int32_t high) {
    return std::int32_t(std::uint32_t(high) - std::uint32_t(low));
}

}  // namespace

const SettingsRecord& ReadDockletSettings(PluginState& state, InstanceId id) {
    Docklet& docklet = state.docklets[id];
    // A bad value keeps the docklet's own earlier value: never another docklet's.
    const SettingsRecord own =
        docklet.read ? docklet.record : DefaultSettings(state.DefaultIconPath);
    SettingsRecord read = Q_ReadSettings(state.ini, state.host, id, own, state.DefaultIconPath);
    StopIfFinalized(state);
    // Stored only now: the read's error box lets the dock call in, and what a nested read
    // leaves must not outlast this one.
    docklet.record = std::move(read);
    docklet.read = true;
    state.lastRead = id;
    docklet.mailbox->Publish(docklet.record);
    return docklet.record;
}

void CreateDocklet(PluginState& state, InstanceId id) {
    state.DefaultIconPath = DefaultIconFilePath();
    HostSetCaption(state.host, id, L"Spacegauge");
    ReadDockletSettings(state, id);
    Docklet& docklet = state.docklets[id];
    StartRefreshThread(docklet.clock, state.host, id, docklet.mailbox);
}

void DrawDocklet(PluginState& state, InstanceId id, void** hostBitmap) {
    // A copy: a volume's late answer is waited for with sent messages dispatched, so the dock
    // may draw another docklet in between.
    const SettingsRecord r = ReadDockletSettings(state, id);
    ShownPicture shown;
    shown.drive = r.Drive;
    shown.labelTemplate = r.LabelText;
    shown.captionTemplate = r.DockletCaption;
    // Everything the draw may wait for shares this one bound.
    const Deadline deadline(kDrawDeadlineMs);
    // The icon's drives work while the figures are waited for; the figures go first, should
    // the icon sit on the same share.
    const std::shared_ptr<const VolumeAsking> figuresAsked =
        AskVolumeFigures(DriveRootPath(r.Drive));
    const DockletIcon::Asking iconAsked =
        state.docklets[id].icon.Ask(r.IconSource, AnsiToWide(state.DefaultIconPath));
    // One answer for label and caption alike.
    shown.figures = VolumeFiguresOf(*figuresAsked, deadline);
    const VolumeFigures figures = shown.figures.value_or(VolumeFigures{});
    shown.label = ExpandLabelWith(r.LabelText, figures);
    shown.caption = ExpandLabelWith(r.DockletCaption, figures);
    StopIfFinalized(state);
    HostSetCaption(state.host, id, AnsiToWide(shown.caption));
    const HostRect rect = HostGetRect(state.host, id);
    const std::int32_t width = Extent(rect.left, rect.right);
    const std::int32_t height = Extent(rect.top, rect.bottom);
    const DockletIcon::Taken icon =
        state.docklets[id].icon.Take(iconAsked, width, height, deadline);
    StopIfFinalized(state);
    const std::string label = shown.label;
    const std::shared_ptr<RefreshMailbox> mailbox = state.docklets[id].mailbox;
    const std::uint32_t draw = mailbox->Drawn(std::move(shown));
    // The refresh thread asks for a redraw when the icon this draw went without comes in.
    if (icon.whenReplaced) icon.whenReplaced([mailbox, draw] { mailbox->NewerPicture(draw); });
    PaintDocklet({r, label, icon.layer.get(), width, height}, hostBitmap);
}

bool ConfigureDocklet(PluginState& state, InstanceId id) {
    return RunGuarded("SpacegaugeSrc.Q_OnEdit", [&] {
        // A second configure that the dock starts from inside the first one's loops (its
        // read's error box, the dialog) is refused, even before the dialog shows: it would
        // store settings the outer one then overwrites with what it read before.
        const ValueScope<bool> configuring(state.configuring, true);
        SettingsRecord edited = ReadDockletSettings(state, id);
        if (configuring.before()) throw Exception("Cannot make a visible window modal");
        // A finalization during the dialog ends it as Cancel; the state lives on until the
        // outermost call of the dock returns.
        if (state.FormSettings.ShowModal(edited) == DialogResult::Ok && !state.finalized) {
            Docklet& docklet = state.docklets[id];
            docklet.record = edited;
            state.lastRead = id;
            // Before the write: its error box lets the dock call in.
            docklet.mailbox->Publish(edited);
            Q_WriteSettings(state.ini, state.host, id, edited);
        }
        HostRequestRedraw(state.host, id);
    });
}

void ClickDocklet(PluginState& state) {
    // The host names no docklet: the command is that of the settings read last.
    if (state.lastRead) LaunchCommand(state.docklets[*state.lastRead].record.Command);
}

void EndSession(PluginState& state) {
    state.finalized = true;
    // Called from inside the dialog's loop: the dialog ends as Cancel, since its OK could no
    // longer be stored through the dock.
    state.FormSettings.EndModal();
    // Every wait here shares one bound, whatever the dock's services do meanwhile.
    const Deadline deadline(kSessionEndWaitMs);
    std::vector<std::unique_ptr<TClockThread>> clocks;
    for (auto& [id, docklet] : state.docklets)
        if (docklet.clock) clocks.push_back(std::move(docklet.clock));
    StopRefreshThreads(std::move(clocks), deadline);
    // So that the FreeLibrary that follows finalization unloads the library; only a worker
    // inside a job (stuck on a drive that does not answer) keeps it until the job has ended.
    Workers().EndSessionWork(deadline);
}

void FinalizePlugin(PluginState& state) {
    ClosePlugin();
    EndSession(state);
}

}  // namespace spacegauge
