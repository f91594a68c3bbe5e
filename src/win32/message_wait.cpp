#include "win32/message_wait.h"

namespace spacegauge {

WaitEnd WaitDispatchingSent(HANDLE object, DWORD milliseconds, HANDLE cancel) {
    const HANDLE handles[] = {object, cancel};
    const DWORD count = cancel ? 2 : 1;
    // A thread with no windows has no one to send it anything, and stays without a queue.
    if (!IsGUIThread(FALSE)) {
        const DWORD woke = WaitForMultipleObjects(count, handles, FALSE, milliseconds);
        if (woke == WAIT_OBJECT_0) return WaitEnd::Signalled;
        if (woke == WAIT_ABANDONED_0) return WaitEnd::Abandoned;
        if (woke == WAIT_OBJECT_0 + 1) return WaitEnd::Cancelled;
        return WaitEnd::TimedOut;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        // Sent messages are delivered inside PeekMessage; posted ones stay in the queue for
        // whatever loop owns this thread.
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        DWORD left = INFINITE;
        if (milliseconds != INFINITE) {
            const DWORD elapsed = GetTickCount() - start;
            left = elapsed >= milliseconds ? 0 : milliseconds - elapsed;
        }
        const DWORD woke = MsgWaitForMultipleObjects(count, handles, FALSE, left, QS_SENDMESSAGE);
        if (woke == WAIT_OBJECT_0) return WaitEnd::Signalled;
        // Not waited on again: that would take an abandoned mutex a second time.
        if (woke == WAIT_ABANDONED_0) return WaitEnd::Abandoned;
        if (woke == WAIT_OBJECT_0 + 1 && cancel) return WaitEnd::Cancelled;
        if (woke == WAIT_TIMEOUT) return WaitEnd::TimedOut;
        if (woke == WAIT_FAILED) return WaitEnd::TimedOut;
        // A message was sent to this thread: dispatch it at the top and wait on.
    }
}

}  // namespace spacegauge
