#pragma once
// Waiting in the Windows-side tests without hanging the suite: a watchdog that ends a run that
// deadlocked, a watcher that acts once a dialog box shows, and a clock for measured figures.
#include <windows.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

namespace refhost {

inline double MillisecondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

inline LARGE_INTEGER Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

// Fails the whole run at once instead of letting a deadlock hang it until the suite's limit.
class HangWatchdog {
  public:
    HangWatchdog(const char* what, DWORD milliseconds)
        : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), thread_([this, what, milliseconds] {
              if (WaitForSingleObject(done_, milliseconds) == WAIT_OBJECT_0) return;
              std::cerr << "HANG: " << what << " did not return within " << milliseconds << " ms"
                        << std::endl;
              TerminateProcess(GetCurrentProcess(), 3);
          }) {}
    ~HangWatchdog() {
        SetEvent(done_);
        thread_.join();
        CloseHandle(done_);
    }
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

  private:
    HANDLE done_;
    std::thread thread_;
};

// Runs `action` on a thread of its own once a visible top-level window of this process with
// the class #32770 and the title shows (an empty title: any such window but the settings
// dialog and message boxes).
class WhenWindowShows {
  public:
    WhenWindowShows(std::wstring title, std::function<void(HWND)> action)
        : thread_([this, title = std::move(title), action = std::move(action)] {
              for (int i = 0; i < 1500 && !stop_; ++i) {
                  if (const HWND window = Find(title)) {
                      seen_ = true;
                      action(window);
                      return;
                  }
                  Sleep(10);
              }
          }) {}
    ~WhenWindowShows() { Finish(); }
    bool Finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return seen_;
    }

  private:
    struct Search {
        const std::wstring* title;
        HWND found;
    };
    static HWND Find(const std::wstring& title) {
        Search search{&title, nullptr};
        EnumWindows(&Visit, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    static BOOL CALLBACK Visit(HWND window, LPARAM parameter) {
        auto* search = reinterpret_cast<Search*>(parameter);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        if (std::wstring(className) != L"#32770") return TRUE;
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        const bool messageBox = GetDlgItem(window, 0xFFFF) != nullptr;
        const bool match = search->title->empty()
                               ? !messageBox && std::wstring(text) != L"Spacegauge Settings"
                               : *search->title == text;
        if (!match) return TRUE;
        search->found = window;
        return FALSE;
    }

    std::atomic<bool> stop_{false}, seen_{false};
    std::thread thread_;
};

}  // namespace refhost
