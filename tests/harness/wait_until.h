#pragma once
// Waiting for what another thread or program makes true: looks every `every` ms and ends as soon
// as `done` holds; false when it still does not after `milliseconds`, a bound that only ends the
// wait for something that never comes.
#include <windows.h>

#include <functional>

namespace refhost {

inline bool WaitUntil(const std::function<bool()>& done, DWORD milliseconds = 30000,
                      DWORD every = 10) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!done()) {
        if (GetTickCount64() >= deadline) return false;
        Sleep(every);
    }
    return true;
}

}  // namespace refhost
