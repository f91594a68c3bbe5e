// The entry redirect of the reference host, in its use for SetThreadErrorMode: the function
// fails as on Windows XP and Vista while the owner lives, and its code is as before after.
#include <windows.h>

#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "entry_redirect.h"

namespace refhost {
namespace {

using SetThreadErrorModeFn = BOOL(WINAPI*)(DWORD, LPDWORD);

// Resolved at run time through kernel32's module handle; the cast goes through void* because
// GetProcAddress returns a different function pointer type, and a missing export gives null.
SetThreadErrorModeFn KernelSetThreadErrorMode() {
    return reinterpret_cast<SetThreadErrorModeFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadErrorMode")));
}

// The first 16 entry bytes, compared before, during and after a redirect to tell whether the entry
// was rewritten and then restored.
std::array<unsigned char, 16> EntryBytes(const void* function) {
    std::array<unsigned char, 16> bytes{};
    std::memcpy(bytes.data(), function, bytes.size());
    return bytes;
}

TEST(EntryRedirectTest, SetThreadErrorModeFailsUntilTheOwnerGoesThenItsCodeIsAsBefore) {
    const SetThreadErrorModeFn setMode = KernelSetThreadErrorMode();
    ASSERT_NE(setMode, nullptr);
    const auto before = EntryBytes(reinterpret_cast<const void*>(setMode));
    DWORD previous = 0;
    {
        const EntryRedirect failing = FailSetThreadErrorMode();
        ASSERT_TRUE(failing);
        EXPECT_NE(EntryBytes(reinterpret_cast<const void*>(setMode)), before);
        // Cleared first so the expected code can only come from the redirected call.
        SetLastError(0);
        EXPECT_FALSE(setMode(SEM_FAILCRITICALERRORS, &previous));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
    }
    EXPECT_EQ(EntryBytes(reinterpret_cast<const void*>(setMode)), before);
    ASSERT_TRUE(setMode(SEM_FAILCRITICALERRORS, &previous));
    // Puts back the thread's earlier mode so later tests do not run with critical errors
    // suppressed.
    EXPECT_TRUE(setMode(previous, nullptr));
}

TEST(EntryRedirectTest, AMovedOwnerPutsTheCodeBackOnce) {
    const SetThreadErrorModeFn setMode = KernelSetThreadErrorMode();
    ASSERT_NE(setMode, nullptr);
    const auto before = EntryBytes(reinterpret_cast<const void*>(setMode));
    EntryRedirect kept;
    {
        EntryRedirect first = FailSetThreadErrorMode();
        kept = std::move(first);
        // The moved-from owner is empty, so its destruction at the end of this block must leave
        // the redirect in place.
        EXPECT_FALSE(first);
    }
    DWORD previous = 0;
    EXPECT_FALSE(setMode(SEM_FAILCRITICALERRORS, &previous)) << "the moved-from owner put it back";
    // Assigning an empty owner releases the kept redirect, which restores the entry bytes.
    kept = EntryRedirect();
    EXPECT_EQ(EntryBytes(reinterpret_cast<const void*>(setMode)), before);
}

}  // namespace
}  // namespace refhost
