// The background workers: one thread per drive or share running its jobs in turn, one for the
// processor, every drive's job with critical-error boxes off, and threads given back when idle.
#include "win32/background_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "win32/deadline.h"
#include "win32/plugin_lifetime.h"
#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

// Longer than any wait a test means to be cut short, so that a wait that happens shows.
constexpr DWORD kLongMs = 30000;
constexpr DWORD kTestPromptMs = 300;

ScopedHandle NewEvent() {
    return ScopedHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

class BackgroundWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override { OpenPlugin(); }
    void TearDown() override {
        SetEvent(gate_.get());
        for (int i = 0; i < 3000 && workers_->Threads() > 0; ++i) Sleep(10);
    }

    // Until the condition holds; false after a long while.
    template <typename Condition>
    static bool Await(Condition condition) {
        for (int i = 0; i < 3000; ++i) {
            if (condition()) return true;
            Sleep(10);
        }
        return false;
    }

    std::shared_ptr<BackgroundWorkers> workers_ = std::make_shared<BackgroundWorkers>(200);
    const ScopedHandle gate_ = NewEvent();
};

TEST_F(BackgroundWorkerTest, OneDrivesJobsRunInTurnOnItsOneThreadWhateverItsSpelling) {
    std::vector<int> order;  // written by the c: worker alone
    std::atomic<bool> secondRan{false};
    const ScopedHandle otherDrive = NewEvent();
    workers_->Run(WorkerKey::OfPath("C:\\a.png"), [&] {
        WaitForSingleObject(gate_.get(), kLongMs);
        order.push_back(1);
    });
    workers_->Run(WorkerKey::OfPath("c:/b/"), [&] {
        order.push_back(2);
        secondRan = true;
    });
    // Another drive's job goes on while c: is held.
    workers_->Run(WorkerKey::OfPath("d:\\"), [&] { SetEvent(otherDrive.get()); });
    ASSERT_EQ(WaitForSingleObject(otherDrive.get(), kLongMs), WAIT_OBJECT_0);
    EXPECT_FALSE(secondRan) << "c:'s second job ran beside its first";
    SetEvent(gate_.get());
    ASSERT_TRUE(Await([&] { return secondRan.load(); }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(BackgroundWorkerTest, AJobThatThrowsLeavesItsWorkerServingTheNext) {
    std::atomic<DWORD> first{0}, second{0};
    workers_->Run(WorkerKey::OfPath("c:\\"), [&] {
        WaitForSingleObject(gate_.get(), kLongMs);
        first = GetCurrentThreadId();
        throw std::runtime_error("out of a job");
    });
    workers_->Run(WorkerKey::OfPath("c:\\"), [&] { second = GetCurrentThreadId(); });
    SetEvent(gate_.get());
    ASSERT_TRUE(Await([&] { return second != 0; }));
    EXPECT_EQ(second, first) << "the worker's thread went on";
}

using GetThreadErrorModeFn = DWORD(WINAPI*)();

TEST_F(BackgroundWorkerTest, ADrivesJobsRunWithCriticalErrorBoxesOffTheProcessorsAsTheyAre) {
    const auto getThreadErrorMode = reinterpret_cast<GetThreadErrorModeFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadErrorMode")));
    if (!getThreadErrorMode) GTEST_SKIP() << "this kernel32 has no mode per thread";
    constexpr DWORD kQuiet = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
    // What a thread of the process has when nobody sets its mode.
    DWORD plain = 0;
    std::thread([&] { plain = getThreadErrorMode(); }).join();
    const struct {
        WorkerKey key;
        DWORD expected;
    } cases[] = {
        {WorkerKey::OfPath("c:\\"), kQuiet},
        {WorkerKey::OfPath("\\\\server\\share\\"), kQuiet},
        {WorkerKey::OfPath("notepad.exe"), kQuiet},
        {WorkerKey::Processor(), plain & kQuiet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.processor() ? "the processor" : c.key.root());
        std::atomic<DWORD> mode{~DWORD(0)};
        const ScopedHandle done = NewEvent();
        workers_->Run(c.key, [&] {
            mode = getThreadErrorMode();
            SetEvent(done.get());
        });
        ASSERT_EQ(WaitForSingleObject(done.get(), kLongMs), WAIT_OBJECT_0);
        EXPECT_EQ(mode & kQuiet, c.expected);
    }
}

TEST_F(BackgroundWorkerTest, EndingASessionWaitsForIdleWorkersWithinItsBoundOnly) {
    OpenPlugin();
    workers_->Run(WorkerKey::OfPath("s:"), [this] { WaitForSingleObject(gate_.get(), kLongMs); });
    ASSERT_TRUE(Await([&] { return workers_->Threads() == 1; }));
    const ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    workers_->Run(WorkerKey::OfPath("t:"), [&] { SetEvent(done.get()); });
    ASSERT_EQ(WaitForSingleObject(done.get(), kLongMs), WAIT_OBJECT_0);
    // The worker inside a job is not waited for, even with no bound (a wait for it would never
    // end while the gate is shut); the idle one ends.
    workers_->EndSessionWork(Deadline(INFINITE));
    ASSERT_TRUE(Await([&] { return workers_->Threads() == 1; }));
    SetEvent(gate_.get());
}

TEST(BackgroundWorkerIdleTest, AnIdleWorkerGivesItsThreadBack) {
    auto workers = std::make_shared<BackgroundWorkers>(50, kTestPromptMs);
    HANDLE thread = nullptr;
    const ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    workers->Run(WorkerKey::OfPath("c:"), [&] {
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread,
                        SYNCHRONIZE, FALSE, 0);
        SetEvent(done.get());
    });
    ASSERT_EQ(WaitForSingleObject(done.get(), kLongMs), WAIT_OBJECT_0);
    ASSERT_NE(thread, nullptr);
    const ScopedHandle worker(thread);
    EXPECT_EQ(WaitForSingleObject(worker.get(), kLongMs), WAIT_OBJECT_0) << "the thread ended";
    EXPECT_EQ(workers->Threads(), 0u);
}

}  // namespace
}  // namespace spacegauge
