#pragma once
// A host that plays the dock: it owns the interface record, serves the six services (logging
// every call), loads the plug-in from Docklets\Spacegauge beside its own executable and calls
// the exports and handlers as a dock would, on its own thread.
#include <windows.h>
#include <gdiplus.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/docklet_host.h"
#include "win32/scoped_handles.h"

namespace refhost {

using spacegauge::HostRect;
using spacegauge::InstanceId;
using spacegauge::TDockletHost;

class SlowShare;  // slow_share.h

struct ServiceCall {
    std::string service;  // "HostSetPluginName", "HostSetCaption", ...
    DWORD thread = 0;
    bool onHostThread = false;
    bool contextOk = false;
    InstanceId id = 0;
    std::string text;  // the name or caption as UTF-8
    bool nullText = false;
    std::uintptr_t value = 0;  // HostSetFlag's value
    int slotsFilled = 0;       // handler slots non-null at the time of the call
    std::uint32_t mxcsr = 0;   // the SSE control and status word the service was called with
    // With context words per session: the Q_Initialization (1 for the first) whose words the
    // call came with; 0 for words of no session.
    int session = 0;
};

// Starts GDI+ for the process, as a dock must before the first draw.
using GdiplusSession = spacegauge::GdiplusSession;

// A bitmap handed over by the draw handler; the host disposes of it.
class HostBitmap {
  public:
    HostBitmap() = default;
    explicit HostBitmap(Gdiplus::GpBitmap* b) : bitmap_(b) {}
    ~HostBitmap();
    HostBitmap(HostBitmap&& o) noexcept;
    HostBitmap& operator=(HostBitmap&& o) noexcept;
    HostBitmap(const HostBitmap&) = delete;
    HostBitmap& operator=(const HostBitmap&) = delete;
    Gdiplus::GpBitmap* get() const { return bitmap_; }
    explicit operator bool() const { return bitmap_ != nullptr; }

  private:
    Gdiplus::GpBitmap* bitmap_ = nullptr;
};

struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;  // row by row
    std::uint32_t at(int x, int y) const { return argb[std::size_t(y) * width + x]; }
};
Pixels ReadPixels(Gdiplus::GpBitmap* bitmap);
// A new 32bpp ARGB bitmap holding the pixels; empty when GDI+ cannot make it.
HostBitmap BitmapFromPixels(const Pixels& pixels);

// A floating-point exception raised while the plug-in ran with exceptions unmasked.
struct FloatingPointFault {
    std::string during;  // the export or handler, or "LoadLibrary" / "FreeLibrary"
    DWORD code = 0;      // STATUS_FLOAT_...
    std::string module;  // file name of the module whose instruction faulted
};

struct HandlerResult {
    std::uintptr_t raw = 0;  // all bits as the host receives them
    bool ok() const { return (raw & 0xFF) != 0; }
};

// A call the host makes from inside a modal loop of the plug-in, as a real dock does when the
// loop dispatches one of its window messages.
// FinalizeAndUnload is Q_Finalization followed by the dock's FreeLibrary, as a dock that
// removes the docklet or exits does; Initialize is a second Q_Initialization with the same
// record; Create is a second Q_OnCreate of the instance; Restart is Q_Finalization followed by
// Q_Initialization, as a dock does that starts the plug-in anew.
enum class NestedCall {
    Draw,
    Click,
    Configure,
    Finalize,
    FinalizeAndUnload,
    Initialize,
    Create,
    Restart
};
const char* NestedCallName(NestedCall call);

struct NestedCallRecord {
    NestedCall call = NestedCall::Draw;
    InstanceId id = 0;
    std::string inside;  // what the test said the call came from inside of
    int depth = 0;       // handler calls of this host running when it started, itself included
    HandlerResult result;
    bool bitmap = false;  // a draw handed over a bitmap
    double milliseconds = 0;
};

// A call made with the dock's redraw lock held (CallHoldingRedrawLock).
struct LockedCallRecord {
    NestedCallRecord call;
    int requestsWaiting = 0;  // redraw requests that were waiting for the lock when it ended
    bool hung = false;        // not returned within the bound, which then released the lock
};

class ReferenceHost {
  public:
    // The folder of this executable, with a trailing backslash.
    static std::wstring HostFolder();
    static std::wstring PluginFolder();  // HostFolder() + Docklets\Spacegauge\  (sic)

    explicit ReferenceHost(std::wstring dllPath = PluginFolder() + L"Spacegauge.dll");
    ~ReferenceHost();  // finalizes when needed, then unloads
    ReferenceHost(const ReferenceHost&) = delete;
    ReferenceHost& operator=(const ReferenceHost&) = delete;

    bool loaded() const { return module_ != nullptr; }
    bool initialized() const { return initialized_; }
    HMODULE module() const { return module_; }
    // Loads the plug-in again after Unload, under the current floating-point option.
    bool Load();

    // Some docks run with the invalid, zero-divide and overflow exceptions unmasked. With
    // this on, every export and handler, and loading and unloading the library, run so. A
    // fault is recorded and that call goes on with the exceptions masked, so a test sees
    // every fault instead of the process dying at the first one.
    void SetUnmaskedFloatingPoint(bool on);
    std::vector<FloatingPointFault> FloatingPointFaults() const;
    // Proves the fault net works: divides by zero under it and expects one fault.
    bool FaultCheckCatchesDivision();

    HandlerResult Initialize();
    HandlerResult Finalize();
    HandlerResult MagicId();
    void Unload();

    // The index HostGetInstanceIndex answers and the rectangle HostGetRect fills.
    void SetInstance(InstanceId id, std::int32_t index, HostRect rect = {0, 0, 128, 128});
    // A host no dock should be: each answer of HostGetInstanceIndex for the instance is `step`
    // more than the one before.
    void SetIndexDrift(InstanceId id, std::int32_t step);

    HandlerResult Create(InstanceId id);
    HandlerResult Click(std::uintptr_t arg = 0);
    HandlerResult Edit(InstanceId id);
    HandlerResult Stub2(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uintptr_t d);
    HandlerResult Stub5(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
    HandlerResult Stub6(std::uintptr_t a);
    // The bitmap the handler left in the host's variable, which starts out holding `preset`.
    HostBitmap Draw(InstanceId id, HandlerResult* result = nullptr, void* preset = nullptr);

    // Runs this thread's message loop; redraw requests from any thread are served by drawing.
    void Pump(DWORD milliseconds);
    int redrawsServed() const { return redrawsServed_; }
    // How long each draw that Pump made for a redraw request took, in milliseconds.
    const std::vector<double>& servedDrawTimes() const { return servedDrawTimes_; }

    // Unkind: HostRequestRedraw answered the way many docks do, with a SendMessage to a window
    // of the host's thread that draws before it returns. From another thread the request
    // waits `delayMs` first, so that it is in flight for a while; on the host's own thread the
    // draw runs nested inside the handler that asked. The default is the polite post.
    void SetSynchronousRedraw(bool on, DWORD delayMs = 200);
    // Waits, without dispatching anything, until a redraw request has entered the service to be
    // answered synchronously, or to wait for the redraw lock, since the last call (or since
    // synchronous redraws were switched on).
    bool WaitForRequestInFlight(DWORD milliseconds);
    // Unkind: HostRequestRedraw takes a lock of the dock's own, as a dock does that guards its
    // list of docklets with it. While the host's thread holds the lock, a request from another
    // thread waits for it; one from the host's own thread goes through (the lock is
    // re-entrant). A request that starts waiting counts as in flight (WaitForRequestInFlight).
    void TakeRedrawLock();
    void ReleaseRedrawLock();  // any thread may release it
    // Makes `call` (for instance `id`) on the host's thread holding the lock, taken now unless
    // it is held already, and releases it once the call has returned. A call not returned
    // after `boundMs` is hung: a thread then releases the lock so that the run can go on.
    LockedCallRecord CallHoldingRedrawLock(NestedCall call, InstanceId id, DWORD boundMs);

    // Unkind: each Q_Initialization from now on begins a session whose record carries context
    // words of its own, as a dock does that gives each start a new record. Every service call
    // then tells whose words it came with (ServiceCall::session), and a call that carries the
    // words of a session after that session's Q_Finalization returned, or the words of the
    // current session for an instance that session never created, is a session fault.
    void SetContextWordsPerSession(bool on);
    int session() const;  // the Q_Initialization the record's words belong to now
    std::vector<std::string> SessionFaults() const;

    // Unkind: the next synchronous redraw answer makes `call` (for instance `id`) in place of
    // its draw, on the host's thread while the requesting thread waits for the answer: a dock
    // that shuts down, say, on the very request it is answering.
    void AnswerNextRedrawWith(NestedCall call, InstanceId id);
    // Serves redraw requests, as Pump does, until that call has returned (at most
    // `milliseconds`); false when it has not.
    bool PumpUntilAnswerCallReturned(DWORD milliseconds);

    // Unkind: the host makes `call` (for instance `id`) from whatever loop next dispatches
    // its window messages on the host's thread. Any thread may ask.
    void PostNestedCall(NestedCall call, InstanceId id, std::string inside);
    // Unkind: another thread sends the host's thread a message that makes `call`, as a window
    // of another thread of the dock would; it runs inside whatever wait or loop of the host's
    // thread next dispatches sent messages. Call it on the host's thread: it returns once the
    // message is waiting there, so the very next such wait meets it.
    bool SendNestedCall(NestedCall call, InstanceId id, std::string inside);
    std::vector<NestedCallRecord> NestedCalls() const;
    // Waits, without dispatching anything, until `count` nested calls have returned.
    bool WaitForNestedCalls(std::size_t count, DWORD milliseconds) const;

    // A drive that answers the plug-in late, in the calling thread (slow_share.h): attached to
    // the plug-in now and after every Load. Takes the place of the one set before.
    SlowShare& SetSlowShare(char letter, std::wstring folder, DWORD delayMs);
    SlowShare* slowShare() const { return slowShare_.get(); }
    DWORD hostThread() const { return hostThread_; }

    // Handler calls of this host that have not returned yet (nested ones included).
    int callDepth() const { return callDepth_; }
    // Service calls made after Q_Finalization had returned: a plug-in must make none.
    int callsAfterFinalization() const { return callsAfterFinalization_; }

    std::vector<ServiceCall> Calls() const;
    // The calls so far, leaving none behind: a long run takes them in batches.
    std::vector<ServiceCall> TakeCalls();
    std::vector<ServiceCall> CallsOf(const std::string& service) const;
    void ClearCalls();
    std::wstring Caption(InstanceId id) const;

    TDockletHost& Record() { return *record_; }
    // The plug-in must leave every host-owned byte of the record as the host wrote it.
    bool HostBytesUntouched() const;
    // Handler calls whose stack pointer came back wrong (x86 only; always empty on x64).
    const std::vector<std::string>& StackFaults() const { return stackFaults_; }
    // Proves the stack check can fail: calls GetMagicID with one argument too many and
    // expects the imbalance to be caught. Always true on x64, where there is nothing to check.
    bool StackCheckCatchesImbalance();

    // Called by the service entry points.
    void Record(ServiceCall call);
    std::int32_t IndexOf(InstanceId id) const;
    std::int32_t AnswerIndex(InstanceId id);  // IndexOf, then the drift applied
    HostRect RectOf(InstanceId id) const;
    void SetCaption(InstanceId id, const wchar_t* caption);
    void RequestRedraw(InstanceId id);
    // What the record's context words are now past the first session's.
    std::uintptr_t ContextWordsOffset() const;
    // The session whose words `context` are, for a service whose first session's word is
    // `first`; 0 when they are no session's (or words are not per session).
    int SessionOfWords(std::uintptr_t context, std::uintptr_t first) const;

  private:
    HandlerResult CallSlot(int slot, const char* name, std::initializer_list<std::uintptr_t> args);
    HandlerResult CallExport(const char* name, std::initializer_list<std::uintptr_t> args);
    HandlerResult CallChecked(void* fn, const char* name,
                              std::initializer_list<std::uintptr_t> args);
    class FloatingPointScope;
    static LONG CALLBACK OnException(EXCEPTION_POINTERS* info);
    static LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Records a nested call to be made; its index among them.
    std::size_t AddNestedCall(NestedCall call, InstanceId id, std::string inside);
    void RunNestedCall(std::size_t index);
    void SetContextWords(std::uintptr_t offset);
    void CheckSession(const ServiceCall& call);  // with mutex_ held

    std::wstring dllPath_;
    HMODULE module_ = nullptr;
    std::vector<std::uintptr_t> storage_;  // the record, with room past its end
    TDockletHost* record_ = nullptr;
    bool initialized_ = false;
    DWORD hostThread_ = 0;
    HWND hostWindow_ = nullptr;  // message-only, on the host's thread
    HANDLE requestEntered_ = nullptr;
    std::atomic<bool> synchronousRedraw_{false};
    std::atomic<DWORD> redrawDelayMs_{0};
    std::atomic<std::size_t> answerCall_{0};  // the nested call's index + 1; 0: just draw
    int callDepth_ = 0;
    std::atomic<bool> finalized_{false};
    std::atomic<int> callsAfterFinalization_{0};
    int redrawsServed_ = 0;
    std::vector<double> servedDrawTimes_;
    std::vector<std::string> stackFaults_;
    bool unmaskedFloatingPoint_ = false;
    void* exceptionHandler_ = nullptr;
    const char* runningCall_ = nullptr;  // set while the option is on and a call runs
    std::vector<FloatingPointFault> floatingPointFaults_;  // guarded by mutex_
    std::unique_ptr<SlowShare> slowShare_;
    HANDLE redrawLockFree_ = nullptr;  // manual-reset, set while no one holds the lock
    std::atomic<int> requestsWaitingForLock_{0};
    std::atomic<bool> contextWordsPerSession_{false};
    struct Sender {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Sender> senders_;  // of SendNestedCall, joined by the destructor
    bool closing_ = false;

    mutable std::mutex mutex_;  // services run on the refresh threads too
    std::vector<ServiceCall> calls_;
    std::vector<NestedCallRecord> nestedCalls_;     // guarded by mutex_, in posting order
    std::vector<std::size_t> returnedNestedCalls_;  // guarded by mutex_, in returning order
    struct Instance {
        std::int32_t index = 0;
        std::int32_t drift = 0;
        HostRect rect{0, 0, 128, 128};
        std::wstring caption;
    };
    std::map<InstanceId, Instance> instances_;
    struct Session {
        std::set<InstanceId> created;  // by a Q_OnCreate made while the session was current
        bool finalized = false;        // its Q_Finalization has returned
    };
    std::vector<Session> sessions_;  // guarded by mutex_; [0] is the first Q_Initialization's
    std::vector<std::string> sessionFaults_;  // guarded by mutex_
};

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

}  // namespace refhost
