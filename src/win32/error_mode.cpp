#include "win32/error_mode.h"

#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

using SetThreadErrorModeFn = BOOL(WINAPI*)(DWORD, LPDWORD);

// Windows 7 and later have a mode per thread; looked up so that the library still loads on
// older systems.
SetThreadErrorModeFn BindSetThreadErrorMode() {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found = kernel32 ? GetProcAddress(kernel32, "SetThreadErrorMode") : nullptr;
    return reinterpret_cast<SetThreadErrorModeFn>(reinterpret_cast<void*>(found));
}

const SetThreadErrorModeFn setThreadErrorMode = BindSetThreadErrorMode();

// Without a mode per thread the process's mode is changed while any query of ours runs, and
// put back when the last one ends.
CriticalSection g_processModeLock;
int g_processModeUsers = 0;  // guarded by g_processModeLock
UINT g_processModeBefore = 0;

}  // namespace

CriticalErrorBoxesOff::CriticalErrorBoxesOff() {
    if (setThreadErrorMode) {
        DWORD before = 0;
        threadMode_ = setThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &before);
        previous_ = before;
        if (threadMode_) return;
    }
    ScopedLock hold(g_processModeLock);
    if (g_processModeUsers++ == 0) {
        g_processModeBefore = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        SetErrorMode(g_processModeBefore | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    }
}

CriticalErrorBoxesOff::~CriticalErrorBoxesOff() {
    if (threadMode_) {
        setThreadErrorMode(previous_, nullptr);
        return;
    }
    ScopedLock hold(g_processModeLock);
    if (--g_processModeUsers == 0) SetErrorMode(g_processModeBefore);
}

}  // namespace spacegauge
