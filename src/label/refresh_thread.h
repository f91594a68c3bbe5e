#pragma once
// The refresh threads: one schedule per docklet instance, each re-expanding its instance's
// label every Update seconds and asking the host to redraw when the text changed. Besides the
// schedule, a redraw is asked only for what the latest draw went without: its drive's first
// figures, or its picture (win32/slow_questions.h says what a late answer may cause).
#include <memory>
#include <vector>

#include "host/host_services.h"
#include "label/refresh_mailbox.h"
#include "win32/deadline.h"
#include "win32/scoped_handles.h"

namespace spacegauge {

// One docklet's refresh thread. The class keeps the name its error box has always shown
// ("SpacegaugeSrc.TClockThread.Execute").
class TClockThread {
  public:
    // Created suspended; Resume starts it. It reads the label source the docklet publishes.
    TClockThread(HostLink host, InstanceId id, std::shared_ptr<RefreshMailbox> mailbox);
    ~TClockThread();  // terminates and waits within kSessionEndWaitMs, unless waited for before
    TClockThread(const TClockThread&) = delete;
    TClockThread& operator=(const TClockThread&) = delete;

    void Resume();
    void Terminate();  // wakes the thread at once; it starts no host call after this
    // After Terminate: until the thread has ended, or the deadline. The thread may be inside a
    // host's redraw service that sends a message to this very thread, so sent messages keep
    // being dispatched meanwhile; when this thread is already answering such a message, a
    // thread inside the host is not waited for. One not done in time is left to end on its own
    // and never waited for again (win32/plugin_lifetime.h).
    void WaitFor(const Deadline& deadline);

  private:
    // What the thread runs and touches, owned by the thread and this object together.
    class Body;
    std::shared_ptr<Body> body_;
    ScopedHandle thread_;
    bool waited_ = false;  // a wait for it has ended, whether or not it had ended
};

// Both run on the host's thread. Each waits for threads with sent messages dispatched, so the
// dock may call in meanwhile: the threads waited for are the caller's alone by then.
//
// Starts the docklet's refresh thread in `slot`; one that was there before is asked to end
// first, and waited for within kSessionEndWaitMs.
void StartRefreshThread(std::unique_ptr<TClockThread>& slot, const HostLink& host, InstanceId id,
                        std::shared_ptr<RefreshMailbox> mailbox);
// Asks every thread to end, then waits for them all within the one deadline.
void StopRefreshThreads(std::vector<std::unique_ptr<TClockThread>> threads,
                        const Deadline& deadline);

}  // namespace spacegauge
