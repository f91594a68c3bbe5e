#include "win32/error_mode.h"

#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

constexpr UINT kQuiet = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

using SetThreadErrorModeFn = BOOL(WINAPI*)(DWORD, LPDWORD);
using GetErrorModeFn = UINT(WINAPI*)();

// Looked up, so that the library still loads on systems without them: a mode per thread
// starts with Windows 7, reading the mode without setting it with Vista.
template <typename Fn>
Fn BindKernel32(const char* name) {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found = kernel32 ? GetProcAddress(kernel32, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(found));
}

const SetThreadErrorModeFn setThreadErrorMode =
    BindKernel32<SetThreadErrorModeFn>("SetThreadErrorMode");
const GetErrorModeFn getErrorMode = BindKernel32<GetErrorModeFn>("GetErrorMode");

// Without a mode per thread the process's mode carries our bits while any query of ours runs.
// Only the bits it did not have are added, and only those are taken away when the last query
// ends, so that a change the dock makes meanwhile stays.
//
// A dock that saves the mode while our bits are on and puts it back after our query ended turns
// them on again, and it cannot be told from a dock that turns them on itself. The rule: a mode
// found at a query's start that equals one the process had while our bits were on (as set at
// the start of the last query, or as found at its end) was put back, and the bits we added then
// are ours again, taken away after this query; any other mode is the dock's own, bits and all.
// What remains: a dock that sets exactly such a mode on purpose loses our bits after our next
// query, and one that puts back a mode it changed unseen while our query ran keeps them.
CriticalSection g_processModeLock;
int g_processModeUsers = 0;  // guarded by g_processModeLock
UINT g_addedBits = 0;        // guarded by g_processModeLock: by the queries running now
UINT g_lastAdded = 0;        // guarded by g_processModeLock: as g_addedBits, kept after the end
UINT g_setAtStart = 0;       // guarded by g_processModeLock
UINT g_foundAtEnd = 0;       // guarded by g_processModeLock

// The process's mode, now. Windows XP can only read it by setting it: for that instant the mode
// is our bits, which are on while any query of ours runs anyway.
UINT ReadProcessMode() {
    if (getErrorMode) return getErrorMode();
    const UINT mode = SetErrorMode(kQuiet);
    SetErrorMode(mode);
    return mode;
}

}  // namespace

CriticalErrorBoxesOff::CriticalErrorBoxesOff() {
    if (setThreadErrorMode) {
        DWORD before = 0;
        threadMode_ = setThreadErrorMode(kQuiet, &before);
        previous_ = before;
        if (threadMode_) return;
    }
    ScopedLock hold(g_processModeLock);
    if (g_processModeUsers++ > 0) return;
    const UINT mode = ReadProcessMode();
    const bool putBack = g_lastAdded && (mode == g_setAtStart || mode == g_foundAtEnd);
    g_addedBits = (kQuiet & ~mode) | (putBack ? g_lastAdded & mode : 0);
    g_lastAdded = g_addedBits;
    if (!g_addedBits) return;
    if (kQuiet & ~mode) SetErrorMode(mode | kQuiet);
    g_setAtStart = g_foundAtEnd = mode | kQuiet;
}

CriticalErrorBoxesOff::~CriticalErrorBoxesOff() {
    if (threadMode_) {
        setThreadErrorMode(previous_, nullptr);
        return;
    }
    ScopedLock hold(g_processModeLock);
    if (--g_processModeUsers > 0 || !g_addedBits) return;
    g_foundAtEnd = ReadProcessMode();
    SetErrorMode(g_foundAtEnd & ~g_addedBits);
    g_addedBits = 0;
}

}  // namespace spacegauge
