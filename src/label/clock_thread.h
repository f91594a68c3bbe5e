#pragma once
// The refresh threads: one schedule per docklet instance, each re-expanding its instance's
// label every Update seconds and asking the host to redraw when the text changed, or when a
// volume's late answer changes what the latest draw showed.
#include <memory>
#include <vector>

#include "host/docklet_host.h"
#include "label/refresh_mailbox.h"
#include "win32/scoped_handles.h"

namespace spacegauge {

class TClockThread {
  public:
    // Created suspended; Resume starts it. It reads the label source the docklet publishes.
    TClockThread(InstanceId id, std::shared_ptr<RefreshMailbox> mailbox);
    ~TClockThread();  // terminates and waits if still running
    TClockThread(const TClockThread&) = delete;
    TClockThread& operator=(const TClockThread&) = delete;

    void Resume();
    void Terminate();  // wakes the thread at once; it starts no host call after this
    // After Terminate: until the thread has ended. The thread may be inside a host's redraw
    // service that sends a message to this very thread, so sent messages keep being dispatched
    // meanwhile; when this thread is already answering such a message, a thread inside the
    // host is not waited for but left to end on its own (win32/plugin_lifetime.h).
    void WaitFor();

  private:
    // What the thread runs and touches, owned by the thread and this object together.
    class Body;
    std::shared_ptr<Body> body_;
    ScopedHandle thread_;
};

// Both run on the host's thread. Each waits for threads with sent messages dispatched, so the
// dock may call in meanwhile: the threads waited for are the caller's alone by then.
//
// Starts the docklet's refresh thread in `slot`; one that was there before ends first.
void StartRefreshThread(std::unique_ptr<TClockThread>& slot, InstanceId id,
                        std::shared_ptr<RefreshMailbox> mailbox);
// Asks every thread to end, then waits for them all.
void StopRefreshThreads(std::vector<std::unique_ptr<TClockThread>> threads);

}  // namespace spacegauge
