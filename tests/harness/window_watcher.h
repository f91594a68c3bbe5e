#pragma once
// Stands in for the person at the screen: finds the windows this process shows and acts on them
// from a thread of its own, while the thread that showed them waits in its window's loop.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "win32/scoped_handles.h"

namespace refhost {

// The settings dialog's title.
inline constexpr wchar_t kSettingsTitle[] = L"Spacegauge Settings";
// The static control that holds a message box's text; dialogs of our own have none.
inline constexpr int kMessageBoxTextId = 0xFFFF;

// Which visible top-level windows of this process a watcher takes.
struct WindowMatch {
    enum class Box { Either, Only, Never };  // message boxes: as any window, only them, never
    std::wstring title;                      // exactly this title; empty: any
    bool dialogClass = false;                // only dialog windows (class #32770)
    Box box = Box::Either;
    std::vector<std::wstring> notTitles;  // titles never taken
};

// A window of any class with exactly this title.
WindowMatch Titled(std::wstring title);
// A dialog window with exactly this title.
WindowMatch DialogTitled(std::wstring title);
// Any dialog window that is no message box and has none of these titles.
WindowMatch AnyDialogBut(std::vector<std::wstring> titles);

// A message box: a dialog with the static control that holds a box's text.
bool IsMessageBox(HWND window);
bool Matches(HWND window, const WindowMatch& match);
// The matching windows shown now, top first.
std::vector<HWND> ShownWindows(const WindowMatch& match);

// Looks for matching windows every `every` ms and calls `visit` on its own thread for each one
// found, until a visit returns true (the watch is done), Finish is called, or `patience` ms of
// looks have passed (INFINITE: until Finish). The bound only ends a wait for a window that
// never comes.
class WindowWatcher {
  public:
    WindowWatcher(WindowMatch match, std::function<bool(HWND)> visit, DWORD patience,
                  DWORD every = 10);
    ~WindowWatcher() { Finish(); }
    WindowWatcher(const WindowWatcher&) = delete;
    WindowWatcher& operator=(const WindowWatcher&) = delete;

    // Stops looking and waits for a visit under way; true when a visit ended the watch.
    bool Finish();

  private:
    void Watch();

    const WindowMatch match_;
    const std::function<bool(HWND)> visit_;
    const DWORD patience_, every_;
    const spacegauge::ScopedHandle stop_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The common watch: `action` once, on the first matching window to show, looking every 10 ms
// for `patience` ms at most. Finish tells whether one showed.
class WhenWindowShows : public WindowWatcher {
  public:
    WhenWindowShows(WindowMatch match, std::function<void(HWND)> action, DWORD patience = 15000)
        : WindowWatcher(
              std::move(match),
              [action = std::move(action)](HWND window) {
                  action(window);
                  return true;
              },
              patience) {}
};

}  // namespace refhost
