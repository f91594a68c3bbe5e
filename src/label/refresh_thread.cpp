#include "label/refresh_thread.h"

#include <float.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "host/host_services.h"
#include "label/disk_query.h"
#include "label/expand_label.h"
#include "label/refresh_schedule.h"
#include "label/volume_path.h"
#include "win32/error_box.h"
#include "win32/message_wait.h"
#include "win32/module_thread.h"
#include "win32/plugin_lifetime.h"

namespace spacegauge {
namespace {

constexpr DWORD kCycleMs = 1000;

// A new thread starts with the system's floating-point defaults; ours computes as the host's
// loading thread did when the library loaded, like the host's own thread does.
#ifdef _WIN64
constexpr unsigned kInheritedControls = _MCW_EM | _MCW_RC;
#else
constexpr unsigned kInheritedControls = _MCW_EM | _MCW_RC | _MCW_PC;
#endif
const unsigned g_loadingThreadControls = _controlfp(0, 0);

// What came in since the latest draw that the draw went without: the first figures of its
// drive, when it had none at all, and its picture. Each is looked at once per draw; every other
// change waits for the schedule, on a slow drive as on a prompt one.
class ChangesSinceDraw {
  public:
    bool ChangeWhatWasShown(const std::optional<ShownPicture>& shown) {
        if (!shown) return false;
        if (shown->draw != draw_) {
            draw_ = shown->draw;
            figuresSeen_ = pictureSeen_ = false;
        }
        return FiguresCame(*shown) || PictureCame(*shown);
    }

  private:
    bool FiguresCame(const ShownPicture& shown) {
        if (figuresSeen_ || shown.figures) return false;
        const std::optional<VolumeFigures> figures = LastVolumeFigures(DriveRootPath(shown.drive));
        if (!figures) return false;
        figuresSeen_ = true;
        return ExpandLabelWith(shown.labelTemplate, *figures) != shown.label ||
               ExpandLabelWith(shown.captionTemplate, *figures) != shown.caption;
    }

    bool PictureCame(const ShownPicture& shown) {
        if (pictureSeen_ || !shown.newerPicture) return false;
        pictureSeen_ = true;
        return true;
    }

    std::uint32_t draw_ = 0;    // the draw looked at last
    bool figuresSeen_ = false;  // its drive's first figures looked at
    bool pictureSeen_ = false;  // its icon's late answer looked at
};

}  // namespace

class TClockThread::Body {
  public:
    Body(HostLink host, InstanceId id, std::shared_ptr<RefreshMailbox> mailbox)
        : host_(host),
          id_(id),
          mailbox_(std::move(mailbox)),
          terminate_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (!terminate_) throw Exception("Unable to create the refresh thread.");
    }

    void Execute();

    void Terminate() {
        terminated_.store(true);
        SetEvent(terminate_.get());
    }
    // Read after Terminate: a thread seen outside the host then starts no host call.
    bool InHostCall() const { return inHost_.load(); }

  private:
    bool Terminated() const { return terminated_.load(); }
    void RequestRedraw();

    const HostLink host_;
    const InstanceId id_;
    const std::shared_ptr<RefreshMailbox> mailbox_;
    ScopedHandle terminate_;  // wakes the thread from its sleep
    // Each stored before the other is looked at, so that of a termination request and a host
    // call that meet, one always sees the other.
    std::atomic<bool> terminated_{false};
    std::atomic<bool> inHost_{false};
};

// A dock that answers the request synchronously may finalize the plug-in from inside its answer,
// and must then be able to leave this thread alone.
void TClockThread::Body::RequestRedraw() {
    inHost_.store(true);
    struct Leave {
        std::atomic<bool>& inHost;
        ~Leave() { inHost.store(false); }
    } leave{inHost_};
    if (!Terminated()) HostRequestRedraw(host_, id_);
}

TClockThread::TClockThread(HostLink host, InstanceId id, std::shared_ptr<RefreshMailbox> mailbox)
    : body_(std::make_shared<Body>(host, id, std::move(mailbox))) {
    thread_ = StartModuleThread(
        [body = body_] {
            _controlfp(g_loadingThreadControls, kInheritedControls);
            body->Execute();
        },
        true);
}

TClockThread::~TClockThread() {
    Terminate();
    if (!waited_) WaitFor(Deadline(kSessionEndWaitMs));
}

void TClockThread::Resume() {
    ResumeThread(thread_.get());
}

void TClockThread::Terminate() {
    body_->Terminate();
}

void TClockThread::WaitFor(const Deadline& deadline) {
    // A thread never resumed would never end: let it run straight into the request.
    ResumeThread(thread_.get());
    waited_ = true;
    if (body_->InHostCall() && !MayWaitForHostCaller()) return;
    const DWORD left = deadline.Left();
    if (left > 0) WaitDispatchingSent(thread_.get(), left);
}

void TClockThread::Body::Execute() {
    // The box shows on a thread of its own: the dock's finalization waits for this thread, and
    // must not wait for a click on a box the user may not even see.
    RunGuardedApart("SpacegaugeSrc.TClockThread.Execute", [this] {
        // A volume that answers late never holds the thread past a termination request.
        const auto deadline = [this] { return Deadline(kDrawDeadlineMs, terminate_.get()); };
        LabelSource source = mailbox_->Source();
        std::string reference = ExpandLabel(source.labelText, source.drive, deadline());
        std::uint32_t referenceTick = GetTickCount();
        ChangesSinceDraw late;
        while (!Terminated()) {
            // The one-second sleep, cut short by a termination request.
            WaitForSingleObject(terminate_.get(), kCycleMs);
            source = mailbox_->Source();
            bool redraw = late.ChangeWhatWasShown(mailbox_->Shown());
            const ScheduleCheck check = CheckSchedule(referenceTick, GetTickCount(), source.update);
            if (check.due) {
                referenceTick = check.reference;
                std::string text = ExpandLabel(source.labelText, source.drive, deadline());
                redraw = redraw || text != reference;
                reference = std::move(text);
            }
            // Looked at right before the call: a dock that answers the request synchronously
            // may be finalizing the plug-in this very moment.
            if (redraw && !Terminated() && mailbox_->TakeRedrawRequest()) RequestRedraw();
        }
    });
}

void StartRefreshThread(std::unique_ptr<TClockThread>& slot, const HostLink& host, InstanceId id,
                        std::shared_ptr<RefreshMailbox> mailbox) {
    auto fresh = std::make_unique<TClockThread>(host, id, std::move(mailbox));
    fresh->Resume();
    // Out of the slot before it is waited for, so that a nested call finds the slot whole.
    std::unique_ptr<TClockThread> previous = std::exchange(slot, std::move(fresh));
    previous.reset();  // a second creation of the same instance restarts its schedule
}

void StopRefreshThreads(std::vector<std::unique_ptr<TClockThread>> threads,
                        const Deadline& deadline) {
    // Ask all first, so the waits overlap.
    for (auto& thread : threads) thread->Terminate();
    for (auto& thread : threads) thread->WaitFor(deadline);
}

}  // namespace spacegauge
