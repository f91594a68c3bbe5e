/* A DLL that Windows XP cannot load, for testing check_xp_loadable.sh: it imports Vista
 * functions and a DLL off the list, reads the static TLS slot and asks for Windows 6.0. */
#define _WIN32_WINNT 0x0600
#include <windows.h>

static SRWLOCK lock = SRWLOCK_INIT;

__declspec(dllexport) ULONGLONG WINAPI Probe(HKEY key) {
    void* slots;
    __asm__ volatile("movl %%fs:0x2c, %0" : "=r"(slots));
    AcquireSRWLockExclusive(&lock);
    ReleaseSRWLockExclusive(&lock);
    RegCloseKey(key);
    return GetTickCount64() + (slots != 0);
}
