// The library's lifetime: sessions, what a closed plug-in refuses, retired state freed by the
// dock's outermost call, and when the dock's thread may wait for a thread inside a host call.
#include "win32/plugin_lifetime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "win32/background_worker.h"
#include "win32/exception.h"
#include "win32/module_thread.h"

namespace spacegauge {
namespace {

// The session of the test's process is the plug-in's; each test leaves an open one behind.
class PluginLifetimeTest : public ::testing::Test {
  protected:
    void TearDown() override { OpenPlugin(); }
};

TEST_F(PluginLifetimeTest, EachOpeningIsANewSessionAndEndsTheOneBefore) {
    const SessionId first = OpenPlugin();
    EXPECT_EQ(CurrentSession(), first);
    EXPECT_TRUE(SessionOpen(first));
    EXPECT_FALSE(PluginClosed());
    const SessionId second = OpenPlugin();
    EXPECT_NE(second, first);
    EXPECT_FALSE(SessionOpen(first)) << "a second Q_Initialization retires the first";
    EXPECT_TRUE(SessionOpen(second));
}

TEST_F(PluginLifetimeTest, AClosedPluginHasNoSessionOpenUntilTheNextOpening) {
    const SessionId open = OpenPlugin();
    ClosePlugin();
    EXPECT_TRUE(PluginClosed());
    EXPECT_EQ(CurrentSession(), open) << "the one opened last, closed since";
    EXPECT_FALSE(SessionOpen(open));
    const SessionId next = OpenPlugin();
    EXPECT_NE(next, open) << "work of the closed session never passes for the new one's";
    EXPECT_FALSE(PluginClosed());
    EXPECT_TRUE(SessionOpen(next));
    EXPECT_FALSE(SessionOpen(open));
}

TEST_F(PluginLifetimeTest, AClosedPluginStartsNoThreadAndQueuesNoJob) {
    OpenPlugin();
    BackgroundWorkers workers;
    ClosePlugin();
    EXPECT_THROW(StartModuleThread([] {}), Cancelled);
    for (const WorkerKey& key : {WorkerKey::OfPath("c:\\"), WorkerKey::Processor()})
        EXPECT_THROW(workers.Run(key, [] {}), Cancelled);
    EXPECT_EQ(workers.Threads(), 0u);
}

// Lets the test see when a retired object goes.
struct Watched {
    explicit Watched(bool& gone, std::function<void()> onDestroy = nullptr)
        : gone(gone), onDestroy(std::move(onDestroy)) {}
    ~Watched() {
        if (onDestroy) onDestroy();
        gone = true;
    }
    bool& gone;
    std::function<void()> onDestroy;
};

TEST_F(PluginLifetimeTest, RetiredStateGoesWhenTheOutermostCallReturns) {
    bool gone = false;
    {
        const DockCall outer;
        {
            const DockCall nested;
            Retire(std::make_shared<Watched>(gone));
        }
        EXPECT_FALSE(gone) << "a nested call frees nothing: the outer one may still use it";
    }
    EXPECT_TRUE(gone);
}

TEST_F(PluginLifetimeTest, WhatTheFreeingRetiresGoesInTheSameReturn) {
    bool first = false, second = false, secondGoneInNestedCall = true;
    {
        const DockCall outer;
        // The dock calls in while the first object is destroyed: that call is nested, and
        // frees nothing itself.
        Retire(std::make_shared<Watched>(first, [&] {
            {
                const DockCall calledWhileFreeing;
                Retire(std::make_shared<Watched>(second));
            }
            secondGoneInNestedCall = second;
        }));
    }
    EXPECT_TRUE(first);
    EXPECT_FALSE(secondGoneInNestedCall) << "the call made while freeing was not nested";
    EXPECT_TRUE(second) << "retired during the freeing, freed in its next round";
}

// A window of the test's thread that notes what MayWaitForHostCaller says inside a message.
class HostCallerTest : public PluginLifetimeTest {
  protected:
    static LRESULT CALLBACK Note(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_APP) return MayWaitForHostCaller() ? 1 : 2;
        return DefWindowProcW(window, message, w, l);
    }
};

TEST_F(HostCallerTest, TheDocksThreadWaitsForNoHostCallerWhileAnsweringASentMessage) {
    const HWND window = CreateWindowExW(0, L"STATIC", L"note", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Note));
    EXPECT_TRUE(MayWaitForHostCaller()) << "outside any message";
    EXPECT_EQ(SendMessageW(window, WM_APP, 0, 0), 1) << "a message of its own thread";
    std::atomic<LRESULT> fromOtherThread{0};
    std::thread sender([&] { fromOtherThread = SendMessageW(window, WM_APP, 0, 0); });
    // Answered once this thread looks at its queue.
    for (int i = 0; i < 3000 && fromOtherThread == 0; ++i) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        Sleep(10);
    }
    sender.join();
    EXPECT_EQ(fromOtherThread, 2) << "another thread waits inside its SendMessage";
    DestroyWindow(window);
}

}  // namespace
}  // namespace spacegauge
