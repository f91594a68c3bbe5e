// Critical-error boxes off for a scope: the calling thread's mode from Windows 7 on, the
// process's bits that were missing on XP and Vista.
#include "win32/error_mode.h"

#include <gtest/gtest.h>

#include <thread>

#include "entry_redirect.h"

namespace spacegauge {
namespace {

constexpr UINT kQuiet = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

using GetThreadErrorModeFn = DWORD(WINAPI*)();
using SetThreadErrorModeFn = BOOL(WINAPI*)(DWORD, LPDWORD);

template <typename Fn>
Fn Kernel32(const char* name) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

const auto getThreadErrorMode = Kernel32<GetThreadErrorModeFn>("GetThreadErrorMode");
const auto setThreadErrorMode = Kernel32<SetThreadErrorModeFn>("SetThreadErrorMode");

// Runs `body` on a thread of its own, whose mode starts as `mode`.
template <typename Body>
void OnThreadWithMode(DWORD mode, Body body) {
    std::thread([&] {
        ASSERT_TRUE(setThreadErrorMode(mode, nullptr));
        body();
    }).join();
}

class ThreadErrorModeTest : public ::testing::TestWithParam<DWORD> {
  protected:
    void SetUp() override {
        if (!getThreadErrorMode || !setThreadErrorMode)
            GTEST_SKIP() << "this kernel32 has no mode per thread";
    }
};

TEST_P(ThreadErrorModeTest, TheBitsAreOnForTheScopeAndTheModeBeforeComesBack) {
    const DWORD before = GetParam();
    OnThreadWithMode(before, [&] {
        const UINT process = GetErrorMode();
        {
            const CriticalErrorBoxesOff quiet;
            EXPECT_EQ(getThreadErrorMode() & kQuiet, kQuiet);
            EXPECT_EQ(GetErrorMode(), process) << "the process's mode is the dock's";
        }
        EXPECT_EQ(getThreadErrorMode(), before);
    });
}

TEST_P(ThreadErrorModeTest, NestedScopesPutBackTheModeOnlyWhenTheOuterEnds) {
    const DWORD before = GetParam();
    OnThreadWithMode(before, [&] {
        {
            const CriticalErrorBoxesOff outer;
            {
                const CriticalErrorBoxesOff inner;
                EXPECT_EQ(getThreadErrorMode() & kQuiet, kQuiet);
            }
            EXPECT_EQ(getThreadErrorMode() & kQuiet, kQuiet) << "the outer scope still runs";
        }
        EXPECT_EQ(getThreadErrorMode(), before);
    });
}

INSTANTIATE_TEST_SUITE_P(Modes, ThreadErrorModeTest,
                         ::testing::Values(DWORD(0), DWORD(SEM_NOGPFAULTERRORBOX),
                                           DWORD(SEM_FAILCRITICALERRORS), DWORD(kQuiet)));

TEST(ErrorModeTest, AnotherThreadsModeIsLeftAlone) {
    if (!getThreadErrorMode || !setThreadErrorMode) GTEST_SKIP() << "no mode per thread";
    const HANDLE inScope = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE looked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread quiet([&] {
        const CriticalErrorBoxesOff scope;
        SetEvent(inScope);
        WaitForSingleObject(looked, 30000);
    });
    OnThreadWithMode(0, [&] {
        ASSERT_EQ(WaitForSingleObject(inScope, 30000), WAIT_OBJECT_0);
        EXPECT_EQ(getThreadErrorMode(), 0u);
    });
    SetEvent(looked);
    quiet.join();
    CloseHandle(inScope);
    CloseHandle(looked);
}

// Without a mode per thread (XP, Vista): the bits the process's mode lacked are added while any
// scope runs, and only those are taken away when the last one ends.
class ProcessErrorModeTest : public ::testing::TestWithParam<UINT> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(noThreadMode_) << "this kernel32 has no SetThreadErrorMode";
        before_ = SetErrorMode(GetParam());
    }
    void TearDown() override { SetErrorMode(before_); }

    const refhost::EntryRedirect noThreadMode_ = refhost::FailSetThreadErrorMode();
    UINT before_ = 0;
};

TEST_P(ProcessErrorModeTest, TheLastScopeTakesAwayOnlyTheBitsTheyAdded) {
    const UINT mode = GetParam();
    {
        const CriticalErrorBoxesOff first;
        EXPECT_EQ(GetErrorMode(), mode | kQuiet);
        {
            const CriticalErrorBoxesOff second;
            EXPECT_EQ(GetErrorMode(), mode | kQuiet);
        }
        EXPECT_EQ(GetErrorMode(), mode | kQuiet) << "the first scope still runs";
        // The dock changes its own mode meanwhile: its change stays.
        SetErrorMode(GetErrorMode() | SEM_NOALIGNMENTFAULTEXCEPT);
    }
    EXPECT_EQ(GetErrorMode(), mode | SEM_NOALIGNMENTFAULTEXCEPT);
}

// In an order where no case starts from a mode the case before had while its bits were on:
// that mode would be taken for one a dock put back, and lose the bits added before.
INSTANTIATE_TEST_SUITE_P(Modes, ProcessErrorModeTest,
                         ::testing::Values(UINT(kQuiet), UINT(0), UINT(SEM_NOGPFAULTERRORBOX),
                                           UINT(SEM_FAILCRITICALERRORS)));

}  // namespace
}  // namespace spacegauge
