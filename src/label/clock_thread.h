#pragma once
// The refresh threads: one schedule per docklet instance, each re-expanding its instance's
// label every Update seconds and asking the host to redraw when the text changed, or when a
// volume's late answer showed that the picture was drawn from figures out of date.
#include "host/docklet_host.h"
#include "win32/win_handles.h"

namespace spacegauge {

class TClockThread {
  public:
    // Created suspended; Resume starts it. It reads the instance's published label source.
    explicit TClockThread(InstanceId id);
    ~TClockThread();  // terminates and waits if still running
    TClockThread(const TClockThread&) = delete;
    TClockThread& operator=(const TClockThread&) = delete;

    void Resume();
    void Terminate();  // wakes the thread at once
    // Until the thread has ended. The thread may be inside a host's redraw service that sends
    // a message to this very thread, so sent messages keep being dispatched meanwhile.
    void WaitFor();

  private:
    void Execute();
    bool Terminated() const;

    const InstanceId id_;
    ScopedHandle terminate_;
    ScopedHandle thread_;
};

// All of these run on the host's thread, and may be entered again from a nested call while
// one of them waits for a thread.
void StartRefreshThread(InstanceId id);  // replaces one for id
void StopAllRefreshThreads();

}  // namespace spacegauge
