#pragma once
// The error box, and the guard that turns an escaping error into it at a routine's edge.
#include <exception>
#include <string>

#include "win32/exception.h"

namespace spacegauge {

// A message box with no owner, the message as text, the caption, one OK button, no icon.
// While a routine's box is showing on a thread, a nested call of the same routine on that
// thread (the box's message loop lets the host call in) opens no second one. Once the dock
// has finalized the plug-in no box opens.
void ShowErrorBox(const char* caption, const std::string& message);

// The same box on a thread of its own, which holds the library until the box is closed; returns
// at once. For a thread that the dock's finalization waits for.
void ShowErrorBoxApart(const char* caption, const std::string& message) noexcept;

// Runs body; any error that escapes it is shown in the error box with the caption. Returns
// false when an error was shown; Cancelled unwinds quietly and counts as no error. Nothing
// ever propagates out of it.
template <typename Body, typename Show>
bool RunGuardedWith(const char* caption, Body&& body, Show&& show) noexcept {
    try {
        try {
            body();
            return true;
        } catch (const Cancelled&) {
            return true;
        } catch (const std::bad_alloc&) {
            show(caption, "Out of memory");
        } catch (const std::exception& e) {
            show(caption, e.what());
        } catch (...) {
            show(caption, "Unexpected error");
        }
    } catch (...) {
        // Showing the box itself failed; the host must still get control back.
    }
    return false;
}

template <typename Body>
bool RunGuarded(const char* caption, Body&& body) noexcept {
    return RunGuardedWith(caption, body, &ShowErrorBox);
}

// RunGuarded with the box shown apart: returns as soon as the body has ended.
template <typename Body>
bool RunGuardedApart(const char* caption, Body&& body) noexcept {
    return RunGuardedWith(caption, body, &ShowErrorBoxApart);
}

}  // namespace spacegauge
