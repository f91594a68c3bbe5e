// Threads that may outlive the dock's interest in the library: nothing escapes their work, a
// suspended one waits to be resumed, and none starts once the plug-in is closed.
#include "win32/module_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "win32/exception.h"
#include "win32/plugin_lifetime.h"

namespace spacegauge {
namespace {

constexpr DWORD kLongMs = 30000;

// The session of the test's process is the plug-in's; each test leaves an open one behind.
class ModuleThreadTest : public ::testing::Test {
  protected:
    void SetUp() override { OpenPlugin(); }
    void TearDown() override { OpenPlugin(); }
};

TEST_F(ModuleThreadTest, RunsItsWorkAndEndsQuietlyWhateverTheWorkThrows) {
    std::atomic<int> ran{0};
    const ScopedHandle plain = StartModuleThread([&] { ++ran; });
    const ScopedHandle throwing = StartModuleThread([&] {
        ++ran;
        throw std::runtime_error("out of the work");
    });
    for (const ScopedHandle* thread : {&plain, &throwing}) {
        ASSERT_EQ(WaitForSingleObject(thread->get(), kLongMs), WAIT_OBJECT_0);
        DWORD code = 1;
        ASSERT_TRUE(GetExitCodeThread(thread->get(), &code));
        EXPECT_EQ(code, 0u) << "the thread left through its own way out";
    }
    EXPECT_EQ(ran, 2);
}

TEST_F(ModuleThreadTest, ASuspendedThreadWaitsToBeResumed) {
    const ScopedHandle started(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const ScopedHandle thread = StartModuleThread([&] { SetEvent(started.get()); }, true);
    // A running thread would have set the event long before this wait ends.
    EXPECT_EQ(WaitForSingleObject(started.get(), 200), WAIT_TIMEOUT);
    ASSERT_EQ(ResumeThread(thread.get()), 1u);
    EXPECT_EQ(WaitForSingleObject(started.get(), kLongMs), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread.get(), kLongMs), WAIT_OBJECT_0);
}

TEST_F(ModuleThreadTest, NoThreadStartsOnceThePluginIsClosed) {
    ClosePlugin();
    std::atomic<bool> ran{false};
    EXPECT_THROW(StartModuleThread([&] { ran = true; }), Cancelled);
    OpenPlugin();
    const ScopedHandle thread = StartModuleThread([&] { ran = true; });
    ASSERT_EQ(WaitForSingleObject(thread.get(), kLongMs), WAIT_OBJECT_0);
    EXPECT_TRUE(ran) << "a new session starts threads again";
}

}  // namespace
}  // namespace spacegauge
