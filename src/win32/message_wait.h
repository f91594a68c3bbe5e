#pragma once
// Waiting on the host's thread. A dock may be waiting for us inside a SendMessage of its own
// (a redraw request answered synchronously, say), so every wait there keeps dispatching sent
// messages; a wait that does not would deadlock with it. Handlers the dock calls from such a
// message run nested inside the wait.
#include <windows.h>

namespace spacegauge {

// Abandoned: `object` is a mutex whose owner ended without releasing it; the caller owns it now,
// just as after Signalled.
enum class WaitEnd { Signalled, Abandoned, Cancelled, TimedOut };

// Waits until `object` is signalled, `cancel` (when given) is signalled, or `milliseconds`
// (INFINITE for no limit) have passed, dispatching the messages other threads send to this
// thread in the meantime. On a thread without windows it is a plain wait.
WaitEnd WaitDispatchingSent(HANDLE object, DWORD milliseconds, HANDLE cancel = nullptr);

}  // namespace spacegauge
