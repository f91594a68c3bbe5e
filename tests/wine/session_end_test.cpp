// Work ends with its session, whatever the dock does: a call of the dock returns while a refresh
// thread's request waits for a lock the dock holds; clicks on a command whose share stalls
// launch it once and start nothing after Q_Finalization; a session the dock has ended or
// replaced calls nothing through the new session's record; and a slow share whose figures
// change at every answer costs no redraws that the schedule did not ask for. The shares stall
// only the calling thread (tests/harness/slow_share.h), as on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>

#include "slow_share.h"
#include "wine_test_support.h"
#include "wine_waits.h"

namespace refhost {
namespace {

constexpr char kLetter = 'S';
constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;
constexpr std::int64_t kStep = 512LL * 1024 * 1024;  // "$rgb." differs from answer to answer
// A call that has not returned after this long with the dock's lock held is hung: the lock is
// then released, so that the run goes on and the test fails instead of the suite hanging.
constexpr DWORD kLockBoundMs = 20000;

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

class SessionEndTest : public PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = ReferenceHost::HostFolder() + L"session_share\\";
        CreateDirectoryW(folder_.c_str(), nullptr);
        ASSERT_TRUE(CopyFileW((ReferenceHost::HostFolder() + L"click_recorder.exe").c_str(),
                              (folder_ + L"click_recorder.exe").c_str(), FALSE));
        DeleteFileW((folder_ + L"click_recorder.log").c_str());
    }

    void TearDown() override {
        PluginTest::TearDown();
        // A call that was stalled keeps the library loaded until it has gone on; the next test
        // loads it afresh. One finalized from inside a loop of its own stays, for good.
        if (!libraryStays_) LibraryLeaves();
        for (const wchar_t* name : {L"click_recorder.exe", L"click_recorder.log"})
            DeleteFileW((folder_ + name).c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    // Set up before Q_Initialization, while no thread asks a volume for its figures.
    SlowShare& Share(DWORD delayMs) { return host().SetSlowShare(kLetter, folder_, delayMs); }

    void FinalizeAndUnload() {
        {
            const HangWatchdog watchdog("Q_Finalization", 30000);
            EXPECT_TRUE(host().Finalize().ok());
        }
        host().Unload();
        EXPECT_TRUE(LibraryLeaves()) << "a thread of ours still holds the library";
        EXPECT_EQ(host().callsAfterFinalization(), 0)
            << "host services called after Q_Finalization";
    }

    std::wstring folder_;
    bool libraryStays_ = false;
};

// ---- A dock whose redraw service takes a lock its thread holds -----------------------------

struct LockCase {
    const char* name;
    NestedCall call;
};

void PrintTo(const LockCase& c, std::ostream* out) {
    *out << c.name;
}

class CallWithTheDocksLockHeld : public SessionEndTest,
                                 public ::testing::WithParamInterface<LockCase> {};

TEST_P(CallWithTheDocksLockHeld, ReturnsWhileARefreshThreadsRequestWaitsForTheLock) {
    const LockCase& c = GetParam();
    WriteSettings("[Spacegauge1]\r\nUpdate=1\r\nCommand=\r\n");
    InitAndCreate();
    host().TakeRedrawLock();
    ASSERT_TRUE(ProvokeRequestInFlight(1)) << "no request of the refresh thread waits for the lock";
    LockedCallRecord locked;
    {
        // Releasing the lock at the bound ends the wait of a faulty plug-in; this is for worse.
        const HangWatchdog watchdog("a call with the dock's redraw lock held", 3 * kLockBoundMs);
        locked = host().CallHoldingRedrawLock(c.call, 1, kLockBoundMs);
    }
    EXPECT_FALSE(locked.hung) << NestedCallName(c.call) << " had not returned after "
                              << kLockBoundMs << " ms: it waited for the refresh thread";
    EXPECT_GE(locked.requestsWaiting, 1) << "the call met the request waiting for the lock";
    EXPECT_TRUE(locked.call.result.ok());
    std::cout << "[ measured ] " << NestedCallName(c.call)
              << " with the dock's lock held: " << locked.call.milliseconds << " ms\n";
    if (c.call == NestedCall::Finalize) {
        host().Unload();
        EXPECT_TRUE(LibraryLeaves()) << "a thread of ours still holds the library";
        EXPECT_EQ(host().callsAfterFinalization(), 0)
            << "host services called after Q_Finalization";
    } else {
        // The docklet goes on; after a new initialization it is created anew, as a dock would.
        if (c.call == NestedCall::Initialize) ASSERT_TRUE(host().Create(1).ok());
        host().Draw(1);
        FinalizeAndUnload();
    }
    EXPECT_TRUE(boxes().Boxes().empty());
}

const LockCase kLockedCalls[] = {
    {"Finalize", NestedCall::Finalize},
    {"CreateAgain", NestedCall::Create},
    // The outermost call of a second initialization frees the state it retired.
    {"InitializeAgain", NestedCall::Initialize},
};

INSTANTIATE_TEST_SUITE_P(Calls, CallWithTheDocksLockHeld, ::testing::ValuesIn(kLockedCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Clicks on a command whose share stalls, then finalization -----------------------------

TEST_F(SessionEndTest, ClicksOnAStalledCommandLaunchItOnceAndNothingStartsAfterFinalization) {
    SlowShare& share = Share(2500);
    WriteSettings("[Spacegauge1]\r\nCommand=!!S:\\click_recorder.exe!! session\r\n");
    InitAndCreate();
    host().Draw(1);
    for (int click = 0; click < 3; ++click) {
        EXPECT_TRUE(host().Click(0).ok());
        host().Pump(100);
    }
    {
        const HangWatchdog watchdog("Q_Finalization after clicks on a stalled share", 30000);
        EXPECT_TRUE(host().Finalize().ok());
    }
    const auto finalized = std::chrono::steady_clock::now();
    host().Unload();
    // Once the library has left, every thread of ours has ended: no call can start after.
    ASSERT_TRUE(LibraryLeaves()) << "a thread of ours still holds the library";
    int launches = 0;
    int launchesAfter = 0;
    for (const ShareTouch& touch : share.Touches()) {
        if (touch.function.rfind("ShellExecute", 0) != 0) continue;
        ++launches;
        launchesAfter += touch.entered > finalized;
    }
    EXPECT_LE(launches, 1) << "clicks while the command's launch has not returned add nothing";
    EXPECT_EQ(launchesAfter, 0) << "shell calls started after Q_Finalization had returned";
    EXPECT_EQ(share.TouchesOn(host().hostThread()), 0u) << "the dock's thread called the shell";
    EXPECT_EQ(host().callsAfterFinalization(), 0) << "host services called after Q_Finalization";
}

// ---- A new session started from inside the settings dialog ---------------------------------

struct SessionCase {
    const char* name;
    NestedCall call;  // made inside the dialog, with the record's context words changed
};

void PrintTo(const SessionCase& c, std::ostream* out) {
    *out << c.name;
}

class NewSessionInsideTheDialog : public SessionEndTest,
                                  public ::testing::WithParamInterface<SessionCase> {};

TEST_P(NewSessionInsideTheDialog, TheOldSessionCallsNothingThroughTheNewOne) {
    const SessionCase& c = GetParam();
    libraryStays_ = true;  // a session ended inside a loop of the plug-in's keeps it mapped
    // A prompt drive whose figures change at every answer: every look of a refresh thread of
    // the old session finds something to ask a redraw for.
    SlowShare& share = Share(0);
    share.SetFigures(100 * kGiB, 50 * kGiB, kStep);
    WriteSettings("[Spacegauge1]\r\nDrive=s\r\nLabelText=$rgb.\r\nUpdate=1\r\nCommand=\r\n");
    host().SetContextWordsPerSession(true);
    InitAndCreate();
    host().Draw(1);
    // The dialog ends with the session it belongs to.
    WhenWindowShows dialog(DialogTitled(kSettingsTitle),
                           [&](HWND) { host().PostNestedCall(c.call, 1, "the settings dialog"); });
    HandlerResult outer;
    {
        const HangWatchdog watchdog("Q_OnEdit", 90000);
        outer = host().Edit(1);
    }
    ASSERT_TRUE(dialog.Finish()) << "the settings dialog never showed";
    ASSERT_FALSE(host().NestedCalls().empty()) << "the nested call did not return in the dialog";
    EXPECT_TRUE(host().NestedCalls()[0].result.ok());
    EXPECT_TRUE(outer.ok());
    // The new session's own docklet on the same drive: the looks of its refresh thread, one a
    // second, are the clock this waits by. The old session's refresh threads, were they still
    // running, have had as many turns meanwhile.
    host().SetInstance(2, 1);
    ASSERT_TRUE(host().Create(2).ok());
    EXPECT_TRUE(share.WaitForVolumeAnswers(share.VolumeAnswers() + 4, 30000))
        << "the new session's docklet never looked";
    EXPECT_EQ(host().session(), 2);
    const auto faults = host().SessionFaults();
    EXPECT_TRUE(faults.empty()) << faults.size()
                                << " calls of an ended or replaced session:" << Lines(faults);
    {
        const HangWatchdog watchdog("Q_Finalization", 30000);
        EXPECT_TRUE(host().Finalize().ok());
    }
    host().Unload();
    EXPECT_EQ(host().callsAfterFinalization(), 0) << "host services called after Q_Finalization";
}

const SessionCase kNewSessions[] = {
    {"FinalizeAndInitializeAgain", NestedCall::Restart},
    // The state before is retired; the outermost call, Q_OnEdit, frees it.
    {"InitializeAgain", NestedCall::Initialize},
};

INSTANTIATE_TEST_SUITE_P(Calls, NewSessionInsideTheDialog, ::testing::ValuesIn(kNewSessions),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Redraws of a drive whose figures change at every answer --------------------------------

struct ChangingFiguresCase {
    const char* name;
    DWORD delayMs;  // of every answer of the share
};

void PrintTo(const ChangingFiguresCase& c, std::ostream* out) {
    *out << c.name;
}

class ChangingFigures : public SessionEndTest,
                        public ::testing::WithParamInterface<ChangingFiguresCase> {};

TEST_P(ChangingFigures, BringNoRedrawsTheScheduleDidNotAskFor) {
    const ChangingFiguresCase& c = GetParam();
    SlowShare& share = Share(c.delayMs);
    share.SetFigures(100 * kGiB, 50 * kGiB, kStep);
    // Docklet 1 is looked at once an hour; docklet 2, on the same drive every second, is the
    // clock this test waits by: its looks are answers of the drive, and docklet 1's refresh
    // thread has had as many turns meanwhile.
    WriteSettings(
        "[Spacegauge1]\r\nDrive=s\r\nLabelText=$rgb.\r\nUpdate=3600\r\nCommand=\r\n"
        "[Spacegauge2]\r\nDrive=s\r\nLabelText=$rgb.\r\nUpdate=1\r\nCommand=\r\n");
    ASSERT_TRUE(host().Initialize().ok());
    host().SetInstance(1, 1);
    host().SetInstance(2, 2);
    ASSERT_TRUE(host().Create(1).ok());
    ASSERT_TRUE(host().Create(2).ok());
    // A polite dock: it draws each docklet once, then whenever it is asked.
    host().Draw(1);
    host().Draw(2);
    ASSERT_TRUE(PumpUntil([&] { return share.VolumeAnswers() >= 16; }, 90000))
        << "the drive was asked too seldom";
    std::size_t requests = 0;
    for (const ServiceCall& call : host().CallsOf("HostRequestRedraw")) requests += call.id == 1;
    // A first draw that went without figures (a drive too slow for its deadline) has their
    // late answer bring one redraw; nothing else may, whatever the drive answers later.
    EXPECT_LE(requests, 1u) << "redraw requests for the docklet whose schedule is an hour, over "
                            << share.VolumeAnswers() << " answers of the drive";
    EXPECT_EQ(share.TouchesOn(host().hostThread()), 0u);
    std::cout << "[ measured ] " << requests << " redraw requests for docklet 1 over "
              << share.VolumeAnswers() << " answers of a " << c.delayMs << " ms share\n";
}

const ChangingFiguresCase kChangingFigures[] = {
    {"SlowShare", 300},
    {"PromptShare", 0},
};

INSTANTIATE_TEST_SUITE_P(Shares, ChangingFigures, ::testing::ValuesIn(kChangingFigures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace refhost
