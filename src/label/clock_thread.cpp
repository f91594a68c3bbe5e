#include "label/clock_thread.h"

#include <float.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "host/host_services.h"
#include "label/disk_query.h"
#include "label/expand_label.h"
#include "label/refresh_schedule.h"
#include "win32/error_box.h"
#include "win32/message_wait.h"
#include "win32/module_thread.h"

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

bool SameDrive(char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
}

}  // namespace

TClockThread::TClockThread(InstanceId id, std::shared_ptr<const RefreshMailbox> mailbox)
    : id_(id),
      mailbox_(std::move(mailbox)),
      terminate_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!terminate_) throw Exception("Unable to create the refresh thread.");
    thread_ = StartModuleThread(
        [this] {
            _controlfp(g_loadingThreadControls, kInheritedControls);
            Execute();
        },
        true);
}

TClockThread::~TClockThread() {
    Terminate();
    WaitFor();
}

void TClockThread::Resume() {
    ResumeThread(thread_.get());
}

void TClockThread::Terminate() {
    SetEvent(terminate_.get());
}

void TClockThread::WaitFor() {
    // A thread never resumed would never end: let it run straight into the request.
    ResumeThread(thread_.get());
    WaitDispatchingSent(thread_.get(), INFINITE);
}

bool TClockThread::Terminated() const {
    return WaitForSingleObject(terminate_.get(), 0) == WAIT_OBJECT_0;
}

void TClockThread::Execute() {
    RunGuarded("SpacegaugeSrc.TClockThread.Execute", [this] {
        // A volume that answers late never holds the thread past a termination request.
        const QueryPatience patience{kVolumeAnswerWaitMs, terminate_.get()};
        LabelSource source = mailbox_->Source();
        std::string reference = ExpandLabel(source.labelText, source.drive, patience);
        std::uint32_t referenceTick = GetTickCount();
        char watchedDrive = source.drive;
        std::uint32_t corrections = LateAnswerCorrections(DrivePath(watchedDrive));
        while (!Terminated()) {
            // The one-second sleep, cut short by a termination request.
            WaitForSingleObject(terminate_.get(), kCycleMs);
            source = mailbox_->Source();
            // A late answer that differs from the figures taken in its place means the
            // picture on show is out of date, whatever the schedule says.
            const std::uint32_t seen = LateAnswerCorrections(DrivePath(source.drive));
            bool redraw = SameDrive(source.drive, watchedDrive) && seen != corrections;
            watchedDrive = source.drive;
            corrections = seen;
            const ScheduleCheck check = CheckSchedule(referenceTick, GetTickCount(), source.update);
            if (check.due) {
                referenceTick = check.reference;
                std::string text = ExpandLabel(source.labelText, source.drive, patience);
                redraw = redraw || text != reference;
                reference = std::move(text);
            }
            // Looked at right before the call: a dock that answers the request synchronously
            // may be finalizing the plug-in this very moment.
            if (redraw && !Terminated()) HostRequestRedraw(id_);
        }
    });
}

void StartRefreshThread(std::unique_ptr<TClockThread>& slot, InstanceId id,
                        std::shared_ptr<const RefreshMailbox> mailbox) {
    auto fresh = std::make_unique<TClockThread>(id, std::move(mailbox));
    fresh->Resume();
    // Out of the slot before it is waited for, so that a nested call finds the slot whole.
    std::unique_ptr<TClockThread> previous = std::exchange(slot, std::move(fresh));
    previous.reset();  // a second creation of the same instance restarts its schedule
}

void StopRefreshThreads(std::vector<std::unique_ptr<TClockThread>> threads) {
    // Ask all first, so the waits overlap.
    for (auto& thread : threads) thread->Terminate();
    for (auto& thread : threads) thread->WaitFor();
}

}  // namespace spacegauge
