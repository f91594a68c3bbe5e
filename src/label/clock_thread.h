#pragma once
// The refresh threads: one schedule per docklet instance, each re-expanding its instance's
// label every Update seconds and asking the host to redraw when the text changed.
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
    void WaitFor();

  private:
    static DWORD WINAPI ThreadProc(LPVOID self);
    void Execute();
    bool Terminated() const;

    const InstanceId id_;
    ScopedHandle terminate_;
    ScopedHandle thread_;
};

// All of these run on the host's thread.
void StartRefreshThread(InstanceId id);  // replaces one for id
void StopAllRefreshThreads();

}  // namespace spacegauge
