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
// Sessions. Each Q_Initialization opens a session, which lasts until its Q_Finalization or until
// a second Q_Initialization retires it. Work belongs to the session it was made for: a worker's
// job (background_worker.h), a host call (host/host_services.h) and a refresh thread carry the
// session they were made in, and nothing of a session that is no longer open starts or reaches
// the host, even after a new Q_Initialization. Jobs of an ended session that have not started
// are dropped, and whoever waits for their answers gets "no answer" at once.
//
// Stopped by Q_Finalization. The plug-in is closed until the next Q_Initialization: no thread,
// job, drive query, error box or host call starts, and calls still on their way out of a loop
// of ours end quietly. The settings dialog ends as Cancel, the refresh threads are asked to end
// and waited for, queued jobs are dropped and idle workers end; a worker inside a job (stuck on
// a drive) ends once it answers. All those waits share one bound, kSessionEndWaitMs, whatever
// the dock's services do: Q_Finalization never waits for a worker's queue, nor without end for
// a thread.
//
// Waiting for a refresh thread (at finalization, a docklet created again, a state retired)
// dispatches sent messages and ends at that bound; it skips at once a thread that is inside a
// host call while the dock's thread is answering a message another thread sent it
// (MayWaitForHostCaller): that host call may be waiting for this very answer. A thread not done
// in time is left to end on its own: it starts no host call after the request to end, shares
// ownership of what it still touches with its owner, holds the library like every thread of
// ours, and is never waited for again.
//
// Retired state. Q_Finalization and a second Q_Initialization retire the state rather than
// destroy it, since a call further down the stack may still use it. Retiring ends its session
// and asks its refresh threads to end; the dock's outermost call frees it on its way out and
// still counts as a call meanwhile: a call the dock makes while the freeing runs is nested, and
// frees nothing itself.
#include <windows.h>

#include <cstdint>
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

// How long the dock's thread waits, in all, for threads of ours when a session ends (the refresh
// threads, idle workers): they end within milliseconds unless the dock's own services hold them.
constexpr DWORD kSessionEndWaitMs = 500;

// One Q_Initialization's session; 0 is the one before any (tests that run parts of the plug-in
// without a dock).
using SessionId = std::uint32_t;

SessionId OpenPlugin();  // Q_Initialization: a new session, which ends the one before
void ClosePlugin();      // Q_Finalization: no session is open
bool PluginClosed();
SessionId CurrentSession();  // the one opened last, whether or not closed since
bool SessionOpen(SessionId session);

}  // namespace spacegauge
