#pragma once
// The library's lifetime, in one place: what keeps it loaded, what Q_Finalization stops, and
// when the state it retires is freed. Every thread and every retired object follows these rules.
//
// Loaded. Besides the dock's own reference, three things hold the library:
//  - the state, live or retired until freed (HoldThisLibrary): a dock that unloads the library
//    without finalizing it leaves it to the process, with the state's windows and threads;
//  - every thread of ours (module_thread.h), which gives its reference back through
//    FreeLibraryAndExitThread once the last of our code on it has run;
//  - a pin for the rest of the process when the dock finalizes from inside one of its calls
//    that has not returned yet (DockCall::PinLibraryIfNested): the loop of ours further down
//    the stack must have code to return into, whatever FreeLibrary follows.
//
// Stopped by Q_Finalization. The plug-in is closed until the next Q_Initialization: no thread,
// drive query, error box or host call starts, and calls still on their way out of a loop of
// ours end quietly. The settings dialog ends as Cancel, the refresh threads are asked to end
// and waited for, idle drive workers end; a worker stuck on a drive ends once it answers.
//
// Waiting for a refresh thread (at finalization, a docklet created again, retired state freed)
// dispatches sent messages, but skips a thread that is inside a host call while the dock's
// thread is answering a message another thread sent it (MayWaitForHostCaller): that host call
// may be waiting for this very answer, and the wait would never end. Such a thread is left to
// end on its own: it starts no host call after the request to end, shares ownership of what it
// still touches with its owner, and holds the library like every thread of ours.
//
// Retired state. Q_Finalization and a second Q_Initialization retire the state rather than
// destroy it, since a call further down the stack may still use it. The dock's outermost call
// frees it on its way out and still counts as a call meanwhile: a call the dock makes while the
// freeing waits for a thread runs nested, and frees nothing itself.
#include <memory>

#include "win32/scoped_handles.h"

namespace spacegauge {

// One call of the dock into the library, on the dock's thread, from entry to return.
class DockCall {
  public:
    DockCall();
    ~DockCall();  // the outermost one frees what was retired, until nothing is left
    DockCall(const DockCall&) = delete;
    DockCall& operator=(const DockCall&) = delete;

    // For Q_Finalization: a call of the dock's runs further down the stack, so the library
    // stays mapped for the rest of the process.
    void PinLibraryIfNested() const;
};

// Dock's thread: keeps `object` until the dock's outermost call returns, then destroys it there.
void Retire(std::shared_ptr<void> object);

// A reference of the caller's own to this library, given back when the owner goes.
ScopedModule HoldThisLibrary();

// Whether the dock's thread may wait for a thread of ours that is inside a host call.
bool MayWaitForHostCaller();

void OpenPlugin();   // Q_Initialization
void ClosePlugin();  // Q_Finalization
bool PluginClosed();

}  // namespace spacegauge
