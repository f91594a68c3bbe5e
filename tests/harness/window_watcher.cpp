/*
 * Finds the visible top-level windows of this process that fit a WindowMatch and hands them, one
 * by one, to a visitor on a thread of the watcher's own. Matches applies the rules in turn:
 * process and visibility first, then the dialog class, the message-box test and last the titles,
 * whose text is read only when a title rule exists. ShownWindows applies Matches to the list that
 * EnumWindows gives. The watcher's thread repeats that search every `every` ms until a visit
 * returns true, Finish sets the stop event, or patience runs out; Finish then joins the thread and
 * reports done_.
 */
#include "window_watcher.h"

#include <algorithm>

namespace refhost {

namespace {
// Sixteen characters are enough to compare with "#32770": a longer class name comes back cut to 15
// and so can never equal it.
std::wstring ClassName(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return name;
}

// A title longer than 255 characters comes back cut, so only its first 255 are compared.
std::wstring Title(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// Returning FALSE ends the enumeration at once; the constructor calls it only for the window
// system's setup.
BOOL CALLBACK StopAtFirst(HWND, LPARAM) {
    return FALSE;
}

// EnumWindows passes the vector's address through lParam; returning TRUE keeps it going over every
// top-level window.
BOOL CALLBACK Collect(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}
}  // namespace

WindowMatch Titled(std::wstring title) {
    return {.title = std::move(title)};
}

WindowMatch DialogTitled(std::wstring title) {
    return {.title = std::move(title), .dialogClass = true};
}

WindowMatch AnyDialogBut(std::vector<std::wstring> titles) {
    return {.dialogClass = true, .box = WindowMatch::Box::Never, .notTitles = std::move(titles)};
}

bool IsMessageBox(HWND window) {
    return ClassName(window) == L"#32770" && GetDlgItem(window, kMessageBoxTextId) != nullptr;
}

bool Matches(HWND window, const WindowMatch& match) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Windows of other processes and hidden ones never match, whatever the rules say.
    if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return false;
    if (match.dialogClass && ClassName(window) != L"#32770") return false;
    if (match.box != WindowMatch::Box::Either &&
        IsMessageBox(window) != (match.box == WindowMatch::Box::Only))
        return false;
    if (match.title.empty() && match.notTitles.empty()) return true;
    const std::wstring title = Title(window);
    if (!match.title.empty() && title != match.title) return false;
    return std::find(match.notTitles.begin(), match.notTitles.end(), title) ==
           match.notTitles.end();
}

std::vector<HWND> ShownWindows(const WindowMatch& match) {
    std::vector<HWND> windows;
    EnumWindows(&Collect, reinterpret_cast<LPARAM>(&windows));
    std::erase_if(windows, [&](HWND window) { return !Matches(window, match); });
    return windows;
}

WindowWatcher::WindowWatcher(WindowMatch match, std::function<bool(HWND)> visit, DWORD patience,
                             DWORD every)
    : match_(std::move(match)),
      visit_(std::move(visit)),
      patience_(patience),
      every_(every),
      stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    // Wine can deadlock when this thread's first window call races a LoadLibrary on the main
    // thread (the window system's one-time setup waits for the loader lock): do that setup
    // here, on the constructing thread, before the watcher starts.
    GetDesktopWindow();
    EnumWindows(&StopAtFirst, 0);
    thread_ = std::thread([this] { Watch(); });
}

bool WindowWatcher::Finish() {
    SetEvent(stop_.get());
    if (thread_.joinable()) thread_.join();
    // done_ is read after the join, so it holds the watch thread's final answer; a second call, as
    // from the destructor, just reads it again.
    return done_;
}

void WindowWatcher::Watch() {
    // `looked` counts only the pauses, not the time the searches and visits take, so a watch can
    // last somewhat longer than patience_ in real time.
    for (DWORD looked = 0; patience_ == INFINITE || looked < patience_; looked += every_) {
        if (WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return;
        for (const HWND window : ShownWindows(match_)) {
            if (visit_(window)) {
                done_ = true;
                return;
            }
        }
        // Pausing on the stop event instead of sleeping lets Finish end the pause at once.
        if (WaitForSingleObject(stop_.get(), every_) == WAIT_OBJECT_0) return;
    }
}

}  // namespace refhost
