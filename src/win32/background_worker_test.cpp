// The background workers: one thread per drive or share running its jobs in turn, one for the
// processor, and threads given back when idle.
#include "win32/background_worker.h"

#include <gtest/gtest.h>

#include <memory>

#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

// Longer than any wait a test means to be cut short, so that a wait that happens shows.
constexpr DWORD kLongMs = 30000;
constexpr DWORD kTestPromptMs = 300;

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
