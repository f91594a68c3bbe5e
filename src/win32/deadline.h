#pragma once
// One bound for everything one call of the dock may wait for: a draw hands the same Deadline
// down to its figures, its icon and the default icon, so their waits together stay within it
// rather than each taking a bound of its own.
#include <windows.h>

namespace spacegauge {

// How long one draw on the dock's thread may wait, in all, for drives and pictures.
constexpr DWORD kDrawDeadlineMs = 400;

class Deadline {
  public:
    // Ends `milliseconds` from now (INFINITE: never); `cancel`, when signalled, ends every wait
    // under it at once.
    explicit Deadline(DWORD milliseconds, HANDLE cancel = nullptr)
        : start_(GetTickCount()), milliseconds_(milliseconds), cancel_(cancel) {}

    // Nothing left to wait: take what is at hand.
    static Deadline Passed() { return Deadline(0); }

    DWORD Left() const {
        if (milliseconds_ == INFINITE) return INFINITE;
        const DWORD elapsed = GetTickCount() - start_;
        return elapsed >= milliseconds_ ? 0 : milliseconds_ - elapsed;
    }
    HANDLE Cancel() const { return cancel_; }

  private:
    DWORD start_;
    DWORD milliseconds_;
    HANDLE cancel_;
};

}  // namespace spacegauge
