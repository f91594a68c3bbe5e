// Waiting on the host's thread: sent messages are answered meanwhile, posted ones are left
// for their loop, and every wait ends at its bound.
#include "win32/message_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

constexpr DWORD kLongMs = 30000;

ScopedHandle NewEvent(bool set = false) {
    return ScopedHandle(CreateEventW(nullptr, TRUE, set, nullptr));
}

// Runs `body` on a thread of its own: one with a window of its own (as the dock's thread is)
// or one without.
template <typename Body>
void OnThread(bool withWindow, Body body) {
    std::thread([&] {
        ScopedWindow window;
        if (withWindow) {
            window.reset(CreateWindowExW(0, L"STATIC", L"waiter", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                         nullptr, nullptr, nullptr));
            ASSERT_TRUE(window);
        }
        body(window.get());
    }).join();
}

class MessageWaitTest : public ::testing::TestWithParam<bool> {};

TEST_P(MessageWaitTest, EndsAsTheObjectOrTheCancelEndsIt) {
    OnThread(GetParam(), [](HWND) {
        const ScopedHandle set = NewEvent(true), unset = NewEvent(), cancel = NewEvent(true);
        EXPECT_EQ(WaitDispatchingSent(set.get(), kLongMs), WaitEnd::Signalled);
        EXPECT_EQ(WaitDispatchingSent(set.get(), kLongMs, unset.get()), WaitEnd::Signalled);
        EXPECT_EQ(WaitDispatchingSent(unset.get(), kLongMs, cancel.get()), WaitEnd::Cancelled);
        EXPECT_EQ(WaitDispatchingSent(set.get(), kLongMs, cancel.get()), WaitEnd::Signalled)
            << "the object comes first";
    });
}

TEST_P(MessageWaitTest, EndsAtItsBound) {
    OnThread(GetParam(), [](HWND) {
        const ScopedHandle unset = NewEvent(), cancel = NewEvent();
        for (const DWORD bound : {DWORD(0), DWORD(50)}) {
            const DWORD start = GetTickCount();
            EXPECT_EQ(WaitDispatchingSent(unset.get(), bound, cancel.get()), WaitEnd::TimedOut);
            // Never sooner; a busy machine may make it later.
            EXPECT_GE(GetTickCount() - start + 16, bound);
        }
    });
}

TEST_P(MessageWaitTest, AMutexWhoseOwnerEndedIsTakenOver) {
    OnThread(GetParam(), [](HWND) {
        const ScopedHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
        std::thread([&] { WaitForSingleObject(mutex.get(), INFINITE); }).join();
        EXPECT_EQ(WaitDispatchingSent(mutex.get(), kLongMs), WaitEnd::Abandoned);
        EXPECT_TRUE(ReleaseMutex(mutex.get())) << "the waiter owns it now";
    });
}

INSTANTIATE_TEST_SUITE_P(Threads, MessageWaitTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithWindow" : "Windowless"; });

// A thread that sends to the waiter before it lets the wait end: a wait that does not answer
// sent messages would end only at its bound.
TEST(MessageWaitQueueTest, AnswersMessagesSentWhileItWaits) {
    OnThread(true, [](HWND window) {
        const ScopedHandle done = NewEvent();
        std::atomic<LRESULT> answer{0};
        std::thread sender([&] {
            answer = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
            SetEvent(done.get());
        });
        const WaitEnd end = WaitDispatchingSent(done.get(), kLongMs);
        // A wait that answered nothing leaves the sender waiting still.
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        sender.join();
        EXPECT_EQ(end, WaitEnd::Signalled);
        EXPECT_EQ(answer, LRESULT(6)) << "\"waiter\" answered from inside the wait";
    });
}

TEST(MessageWaitQueueTest, LeavesPostedMessagesForTheirLoop) {
    OnThread(true, [](HWND window) {
        const ScopedHandle unset = NewEvent();
        std::thread poster([&] { PostMessageW(window, WM_APP, 7, 0); });
        poster.join();
        EXPECT_EQ(WaitDispatchingSent(unset.get(), 50), WaitEnd::TimedOut);
        MSG message;
        ASSERT_TRUE(PeekMessageW(&message, window, WM_APP, WM_APP, PM_REMOVE))
            << "the posted message was taken";
        EXPECT_EQ(message.wParam, WPARAM(7));
    });
}

}  // namespace
}  // namespace spacegauge
