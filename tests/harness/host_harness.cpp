/*
 * Stands in for a dock: loads the plug-in, hands it a record of service entries whose context
 * words are checked on each call, and calls its exports and handler slots, logging every service
 * call under one mutex. The services reach the host only through g_host, so one host lives per
 * process. Redraw requests come back either posted to the host thread and served by Pump, or sent
 * to a message-only window. Nested calls are kept as records by index and run from that window or
 * directly, and optional checks unmask floating-point exceptions around each plug-in call and, on
 * 32-bit, measure stack imbalance.
 */
#include "host_harness.h"

#include <xmmintrin.h>

#include <stdexcept>
#include <utility>

#include "slow_share.h"
#include "stdcall_check.h"
#include "wait_until.h"

namespace refhost {
namespace {

// Posted to the thread with no window, which is why Pump picks it out by a null hwnd before
// dispatching anything.
constexpr UINT kRedrawMessage = WM_APP + 1;      // posted to the host's thread
constexpr UINT kSyncRedrawMessage = WM_APP + 2;  // sent to the host window
constexpr UINT kNestedCallMessage = WM_APP + 3;  // posted to the host window
constexpr wchar_t kHostWindowClass[] = L"SpacegaugeReferenceHost";
constexpr char kInsideAnswer[] = "the synchronous redraw answer";  // of AnswerNextRedrawWith
// Every word of storage_ starts as this pattern; HostBytesUntouched later finds a write by any
// word that no longer holds it.
constexpr std::uintptr_t kHostPattern = std::uintptr_t(0xA5A5A5A5A5A5A5A5ull);
constexpr std::size_t kRecordWords = sizeof(TDockletHost) / sizeof(std::uintptr_t);
// The 16 extra words lie past the record, so a write beyond its end changes a word
// HostBytesUntouched checks.
constexpr std::size_t kStorageWords = kRecordWords + 16;  // guard words past the end

// Context words the services expect back; distinct so a mix-up shows.
constexpr std::uintptr_t kContextName = 0xC0DE0001, kContextCaption = 0xC0DE0002,
                         kContextIndex = 0xC0DE0003, kContextFlag = 0xC0DE0004,
                         kContextRect = 0xC0DE0005, kContextRedraw = 0xC0DE0006;
// With words per session, session n's are the first session's plus (n - 1) times this.
constexpr std::uintptr_t kSessionStride = 0x100;
// Initialize stops adding sessions at this count, so the largest offset handed out is 127 * 0x100
// = 0x7F00, and SessionOfWords gives 0 for anything at or past 128 strides.
constexpr int kMaxSessions = 0x80;

// Set by the constructor and cleared by the destructor; the services and the window and exception
// callbacks get no host pointer and read it instead.
ReferenceHost* g_host = nullptr;  // one host per process, as with a real dock

// Mask bits of the invalid-operation, zero-divide and overflow exceptions, and the sticky
// exception flags, in MXCSR.
constexpr std::uint32_t kSseMasks = 0x0080 | 0x0200 | 0x0400;
constexpr std::uint32_t kSseFlags = 0x003F;
// The same three masks, and all six, in the x87 control word; exception flags and the
// summary and busy bits in its status word.
constexpr std::uint16_t kX87Masks = 0x0001 | 0x0004 | 0x0008;
constexpr std::uint16_t kX87AllMasks = 0x003F;
constexpr std::uint16_t kX87Flags = 0x80FF;

#ifndef _WIN64
// Only 32-bit builds touch the x87 control word; on x64 FloatingPointScope saves and restores
// MXCSR alone.
std::uint16_t X87ControlWord() {
    std::uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

// Clears pending exceptions first: unmasking one that is pending would raise it at once.
void SetX87ControlWord(std::uint16_t word) {
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(word));
}
#endif

// Decides which exceptions OnException records; any other code is left to the next handler.
bool IsFloatingPointException(DWORD code) {
    switch (code) {
        case STATUS_FLOAT_DENORMAL_OPERAND:
        case STATUS_FLOAT_DIVIDE_BY_ZERO:
        case STATUS_FLOAT_INEXACT_RESULT:
        case STATUS_FLOAT_INVALID_OPERATION:
        case STATUS_FLOAT_OVERFLOW:
        case STATUS_FLOAT_STACK_CHECK:
        case STATUS_FLOAT_UNDERFLOW:
        case 0xC00002B4:  // STATUS_FLOAT_MULTIPLE_FAULTS
        case 0xC00002B5:  // STATUS_FLOAT_MULTIPLE_TRAPS
            return true;
        default:
            return false;
    }
}

// Names the module holding an address for the fault report: its file name after the last
// backslash, or "?" when no module contains the address. UNCHANGED_REFCOUNT keeps the lookup from
// adding a reference to the module.
std::string ModuleOf(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return "?";
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    const std::wstring name(path, n);
    // With no backslash, npos + 1 wraps to 0 and the whole path is kept.
    return ToUtf8(name.substr(name.find_last_of(L'\\') + 1));
}

// A service's context must equal its fixed word plus the current session's offset: with
// per-session words on and two sessions begun, HostSetCaption expects kContextCaption + 0x100.
// session is the one the context's offset names, or 0 when per-session words are off or it names
// none.
ServiceCall NewCall(const char* service, std::uintptr_t context, std::uintptr_t first) {
    ServiceCall call;
    call.service = service;
    call.thread = GetCurrentThreadId();
    call.session = g_host->SessionOfWords(context, first);
    call.contextOk = context == first + g_host->ContextWordsOffset();
    // MXCSR is kept so a test can see the floating-point state the plug-in called the service
    // with.
    call.mxcsr = _mm_getcsr();
    return call;
}

void WINAPI ServiceSetPluginName(std::uintptr_t context, const char* name) {
    ServiceCall call = NewCall("HostSetPluginName", context, kContextName);
    call.nullText = name == nullptr;
    if (name) call.text = name;
    g_host->Record(std::move(call));
}

void WINAPI ServiceSetCaption(std::uintptr_t context, InstanceId id, const wchar_t* caption) {
    ServiceCall call = NewCall("HostSetCaption", context, kContextCaption);
    call.id = id;
    call.nullText = caption == nullptr;
    if (caption) call.text = ToUtf8(caption);
    // The caption is stored before the call is recorded, so a test that sees the record can
    // already read it through Caption.
    g_host->SetCaption(id, caption);
    g_host->Record(std::move(call));
}

std::int32_t WINAPI ServiceGetInstanceIndex(std::uintptr_t context, InstanceId id) {
    ServiceCall call = NewCall("HostGetInstanceIndex", context, kContextIndex);
    call.id = id;
    g_host->Record(std::move(call));
    // Recorded before answering: AnswerIndex may move the stored index by its drift, so each call
    // gets the next value.
    return g_host->AnswerIndex(id);
}

void WINAPI ServiceSetFlag(std::uintptr_t context, std::uintptr_t value) {
    ServiceCall call = NewCall("HostSetFlag", context, kContextFlag);
    call.value = value;
    g_host->Record(std::move(call));
}

// The rect comes back through the first parameter rather than as a return value.
void WINAPI ServiceGetRect(HostRect* rect, std::uintptr_t context, InstanceId id) {
    ServiceCall call = NewCall("HostGetRect", context, kContextRect);
    call.id = id;
    *rect = g_host->RectOf(id);
    g_host->Record(std::move(call));
}

void WINAPI ServiceRequestRedraw(std::uintptr_t context, InstanceId id) {
    ServiceCall call = NewCall("HostRequestRedraw", context, kContextRedraw);
    call.id = id;
    g_host->Record(std::move(call));
    // Recorded first, because RequestRedraw may block on the redraw lock or on a sent message.
    g_host->RequestRedraw(id);
}

}  // namespace

const char* NestedCallName(NestedCall call) {
    switch (call) {
        case NestedCall::Draw:
            return "Q_OnDraw";
        case NestedCall::Click:
            return "Q_OnClick";
        case NestedCall::Configure:
            return "Q_OnEdit";
        case NestedCall::Finalize:
            return "Q_Finalization";
        case NestedCall::FinalizeAndUnload:
            return "Q_Finalization and FreeLibrary";
        case NestedCall::Initialize:
            return "Q_Initialization";
        case NestedCall::Create:
            return "Q_OnCreate";
        case NestedCall::Restart:
            return "Q_Finalization and Q_Initialization";
    }
    return "?";
}

// Sizes the output with a first call that passes no buffer, then converts into a string of that
// size; an empty input returns at once, as the conversion does not take a length of 0.
std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The same two-pass conversion, from UTF-8 to UTF-16.
std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

HostBitmap::~HostBitmap() {
    if (bitmap_) Gdiplus::DllExports::GdipDisposeImage(bitmap_);
}

HostBitmap::HostBitmap(HostBitmap&& o) noexcept : bitmap_(std::exchange(o.bitmap_, nullptr)) {}

// Disposes of the bitmap held before taking the other's; the self-assignment check keeps it from
// disposing of the bitmap it would then keep.
HostBitmap& HostBitmap::operator=(HostBitmap&& o) noexcept {
    if (this != &o) {
        if (bitmap_) Gdiplus::DllExports::GdipDisposeImage(bitmap_);
        bitmap_ = std::exchange(o.bitmap_, nullptr);
    }
    return *this;
}

// Copies the bitmap into a packed ARGB array row by row, stepping by the locked data's Stride,
// which need not equal width * 4. Throws when the pixels cannot be locked.
Pixels ReadPixels(Gdiplus::GpBitmap* bitmap) {
    Pixels pixels;
    UINT w = 0, h = 0;
    Gdiplus::DllExports::GdipGetImageWidth(bitmap, &w);
    Gdiplus::DllExports::GdipGetImageHeight(bitmap, &h);
    pixels.width = int(w);
    pixels.height = int(h);
    pixels.argb.resize(std::size_t(w) * h);
    Gdiplus::Rect all(0, 0, int(w), int(h));
    Gdiplus::BitmapData data{};
    if (Gdiplus::DllExports::GdipBitmapLockBits(bitmap, &all, Gdiplus::ImageLockModeRead,
                                                PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        throw std::runtime_error("cannot read the bitmap's pixels");
    for (UINT y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(data.Scan0) + std::ptrdiff_t(y) * data.Stride);
        std::copy(row, row + w, pixels.argb.begin() + std::ptrdiff_t(y) * w);
    }
    Gdiplus::DllExports::GdipBitmapUnlockBits(bitmap, &data);
    return pixels;
}

// A stride of 0 and no buffer let GDI+ allocate the pixels, which are then filled through a write
// lock. A failed create or lock answers an empty HostBitmap; on a failed lock the new bitmap is
// disposed of as `bitmap` goes.
HostBitmap BitmapFromPixels(const Pixels& pixels) {
    Gdiplus::GpBitmap* raw = nullptr;
    Gdiplus::DllExports::GdipCreateBitmapFromScan0(pixels.width, pixels.height, 0,
                                                   PixelFormat32bppARGB, nullptr, &raw);
    HostBitmap bitmap(raw);
    if (!bitmap) return bitmap;
    Gdiplus::Rect all(0, 0, pixels.width, pixels.height);
    Gdiplus::BitmapData data{};
    if (Gdiplus::DllExports::GdipBitmapLockBits(raw, &all, Gdiplus::ImageLockModeWrite,
                                                PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return HostBitmap();
    for (int y = 0; y < pixels.height; ++y) {
        const auto from = pixels.argb.begin() + std::ptrdiff_t(y) * pixels.width;
        std::copy(from, from + pixels.width,
                  reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(data.Scan0) +
                                                   std::ptrdiff_t(y) * data.Stride));
    }
    Gdiplus::DllExports::GdipBitmapUnlockBits(raw, &data);
    return bitmap;
}

// Folder of the running executable with its trailing backslash; the buffer is four times MAX_PATH
// so a longer path is not cut short.
std::wstring ReferenceHost::HostFolder() {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring ReferenceHost::PluginFolder() {
    return HostFolder() + L"Docklets\\Spacegauge\\";
}

// Throws for a second host before g_host is changed, so the first host stays the one the services
// reach.
ReferenceHost::ReferenceHost(std::wstring dllPath)
    : dllPath_(std::move(dllPath)), storage_(kStorageWords, kHostPattern) {
    if (g_host) throw std::logic_error("one reference host per process");
    g_host = this;
    hostThread_ = GetCurrentThreadId();
    MSG msg;
    // A thread has no message queue until it first asks for one, and PostThreadMessageW to it
    // fails before then.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue redraw requests are posted to
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &HostWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kHostWindowClass;
    RegisterClassExW(&windowClass);  // fails harmlessly when a host before us registered it
    // HWND_MESSAGE makes a message-only window: never shown, but it receives sent and posted
    // messages on this thread.
    hostWindow_ = CreateWindowExW(0, kHostWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    // requestEntered_ resets itself, so each wait takes one signal; redrawLockFree_ is
    // manual-reset and starts set, so the lock is free until TakeRedrawLock.
    requestEntered_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    redrawLockFree_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);

    // The record is laid over storage_, so its words start as the pattern; only the handler slots
    // and the six service entries are then written.
    record_ = reinterpret_cast<TDockletHost*>(storage_.data());
    for (void*& slot : record_->handlers) slot = nullptr;
    record_->setPluginName = {&ServiceSetPluginName, kContextName};
    record_->setCaption = {&ServiceSetCaption, kContextCaption};
    record_->getInstanceIndex = {&ServiceGetInstanceIndex, kContextIndex};
    record_->setFlag = {&ServiceSetFlag, kContextFlag};
    record_->getRect = {&ServiceGetRect, kContextRect};
    record_->requestRedraw = {&ServiceRequestRedraw, kContextRedraw};

    // Loading comes last, once the record, the window and the events exist.
    Load();
}

// The order matters: the redraw lock is freed first so no request blocked on it holds up
// finalization, then the plug-in is finalized and unloaded, and only then are the sender threads
// drained and the window and events closed.
ReferenceHost::~ReferenceHost() {
    ReleaseRedrawLock();  // a thread waiting for it would hold finalization
    // A scenario may unload without finalizing, as a careless dock would.
    if (initialized_ && module_) Finalize();
    Unload();
    // A sent call that nothing dispatched yet is answered without being made.
    closing_ = true;
    for (Sender& sender : senders_) {
        // Peeking with PM_QS_SENDMESSAGE lets each pending SendMessageW reach HostWindowProc,
        // which with closing_ set answers without running the call; the sending thread then sets
        // done and can be joined.
        while (!*sender.done) {
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            Sleep(1);
        }
        sender.thread.join();
    }
    slowShare_.reset();
    // Removes the vectored exception handler if one was added, before g_host is cleared.
    SetUnmaskedFloatingPoint(false);
    if (hostWindow_) DestroyWindow(hostWindow_);
    if (requestEntered_) CloseHandle(requestEntered_);
    if (redrawLockFree_) CloseHandle(redrawLockFree_);
    g_host = nullptr;
}

// Runs on the host thread for both sent and posted messages. A synchronous redraw runs the pending
// answer call instead of drawing when AnswerNextRedrawWith set one, and the exchange makes that
// happen for one redraw only.
LRESULT CALLBACK ReferenceHost::HostWindowProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    ReferenceHost* host = g_host;
    if (host && message == kSyncRedrawMessage) {
        if (const std::size_t call = host->answerCall_.exchange(0)) {
            host->RunNestedCall(call - 1);
            return 0;
        }
        host->Draw(InstanceId(wParam));  // the bitmap is shown and disposed of at once
        ++host->redrawsServed_;
        return 0;
    }
    if (host && message == kNestedCallMessage) {
        if (!host->closing_) host->RunNestedCall(std::size_t(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Resetting requestEntered_ drops a signal left from an earlier request, so the next wait sees
// only new ones.
void ReferenceHost::SetSynchronousRedraw(bool on, DWORD delayMs) {
    redrawDelayMs_ = delayMs;
    synchronousRedraw_ = on;
    ResetEvent(requestEntered_);
}

bool ReferenceHost::WaitForRequestInFlight(DWORD milliseconds) {
    return WaitForSingleObject(requestEntered_, milliseconds) == WAIT_OBJECT_0;
}

void ReferenceHost::TakeRedrawLock() {
    ResetEvent(redrawLockFree_);
}

void ReferenceHost::ReleaseRedrawLock() {
    SetEvent(redrawLockFree_);
}

// Runs one nested call on this thread with the redraw lock held. A watchdog thread waits boundMs
// for it to return; if it does not, it marks the call hung, counts the requests then waiting for
// the lock and frees the lock so they go on. With boundMs 500 and one request blocked when the
// bound passes, hung is true and requestsWaiting is 1.
LockedCallRecord ReferenceHost::CallHoldingRedrawLock(NestedCall call, InstanceId id,
                                                      DWORD boundMs) {
    TakeRedrawLock();
    const std::size_t index = AddNestedCall(call, id, "the dock's redraw lock");
    LockedCallRecord locked;
    const HANDLE returned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> waitingAtBound{0};
    std::thread bound([&] {
        if (WaitForSingleObject(returned, boundMs) == WAIT_OBJECT_0) return;
        locked.hung = true;
        waitingAtBound = requestsWaitingForLock_.load();
        ReleaseRedrawLock();
    });
    RunNestedCall(index);
    SetEvent(returned);
    bound.join();
    CloseHandle(returned);
    // When hung, the count taken at the bound is used, since the released requests have since left
    // their wait.
    locked.requestsWaiting = locked.hung ? waitingAtBound.load() : requestsWaitingForLock_.load();
    // Freed again for a call that returned within the bound; setting an event already set changes
    // nothing.
    ReleaseRedrawLock();
    std::lock_guard<std::mutex> hold(mutex_);
    locked.call = nestedCalls_.at(index);
    return locked;
}

void ReferenceHost::SetContextWordsPerSession(bool on) {
    contextWordsPerSession_ = on;
}

int ReferenceHost::session() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return int(sessions_.size());
}

std::vector<std::string> ReferenceHost::SessionFaults() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return sessionFaults_;
}

// 0 when per-session words are off or no session has begun; otherwise a multiple of the stride for
// the newest session, 0x200 for the third.
std::uintptr_t ReferenceHost::ContextWordsOffset() const {
    if (!contextWordsPerSession_) return 0;
    std::lock_guard<std::mutex> hold(mutex_);
    return sessions_.empty() ? 0 : (sessions_.size() - 1) * kSessionStride;
}

void ReferenceHost::SetContextWords(std::uintptr_t offset) {
    record_->setPluginName.context = kContextName + offset;
    record_->setCaption.context = kContextCaption + offset;
    record_->getInstanceIndex.context = kContextIndex + offset;
    record_->setFlag.context = kContextFlag + offset;
    record_->getRect.context = kContextRect + offset;
    record_->requestRedraw.context = kContextRedraw + offset;
}

// The inverse of ContextWordsOffset: a context of kContextIndex + 0x100 gives session 2 once two
// sessions have begun. An offset that is not a whole number of strides, reaches the cap or names a
// session not yet begun gives 0, which CheckSession ignores.
int ReferenceHost::SessionOfWords(std::uintptr_t context, std::uintptr_t first) const {
    if (!contextWordsPerSession_ || context < first) return 0;
    const std::uintptr_t offset = context - first;
    if (offset % kSessionStride != 0 || offset / kSessionStride >= kMaxSessions) return 0;
    const int session = int(offset / kSessionStride) + 1;
    std::lock_guard<std::mutex> hold(mutex_);
    return session <= int(sessions_.size()) ? session : 0;
}

// Runs under mutex_, taken by Record. A call with an earlier session's words faults once that
// session was finalized; in the newest session, an instance service also faults for an id Create
// never saw there.
void ReferenceHost::CheckSession(const ServiceCall& call) {
    if (call.session == 0) return;
    const Session& session = sessions_.at(std::size_t(call.session - 1));
    // HostSetPluginName and HostSetFlag carry no instance id, so only the other services are
    // checked against created ids.
    const bool forInstance = call.service != "HostSetPluginName" && call.service != "HostSetFlag";
    std::string fault;
    if (session.finalized) {
        fault = "after that session's Q_Finalization had returned";
    } else if (call.session == int(sessions_.size()) && forInstance &&
               !session.created.count(call.id)) {
        fault = "for an instance that session never created";
    }
    if (fault.empty()) return;
    sessionFaults_.push_back(
        call.service + " for instance " + std::to_string(call.id) + " with the words of session " +
        std::to_string(call.session) +
        (call.onHostThread ? " on the host's thread " : " on another thread ") + fault);
}

void ReferenceHost::AnswerNextRedrawWith(NestedCall call, InstanceId id) {
    // Stored as index + 1 so that 0 can mean no answer call is pending.
    answerCall_ = AddNestedCall(call, id, kInsideAnswer) + 1;
}

// Pumps in 20 ms steps until the answer call is among the returned ones, found by its inside text,
// which only AnswerNextRedrawWith uses.
bool ReferenceHost::PumpUntilAnswerCallReturned(DWORD milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            for (std::size_t index : returnedNestedCalls_)
                if (nestedCalls_[index].inside == kInsideAnswer) return true;
        }
        if (GetTickCount64() >= deadline) return false;
        Pump(20);
    }
}

// Records are appended and never removed, so the returned index stays valid for posting, sending
// and running the call.
std::size_t ReferenceHost::AddNestedCall(NestedCall call, InstanceId id, std::string inside) {
    std::lock_guard<std::mutex> hold(mutex_);
    NestedCallRecord record;
    record.call = call;
    record.id = id;
    record.inside = std::move(inside);
    nestedCalls_.push_back(std::move(record));
    return nestedCalls_.size() - 1;
}

void ReferenceHost::PostNestedCall(NestedCall call, InstanceId id, std::string inside) {
    const std::size_t index = AddNestedCall(call, id, std::move(inside));
    PostMessageW(hostWindow_, kNestedCallMessage, WPARAM(index), 0);
}

// SendMessageW from a new thread blocks that thread until the host thread dispatches the message;
// this answers true once the queue shows a sent message waiting, or false after 10 s. The
// destructor joins the thread.
bool ReferenceHost::SendNestedCall(NestedCall call, InstanceId id, std::string inside) {
    const std::size_t index = AddNestedCall(call, id, std::move(inside));
    const HWND window = hostWindow_;
    auto done = std::make_shared<std::atomic<bool>>(false);
    senders_.push_back({std::thread([window, index, done] {
                            SendMessageW(window, kNestedCallMessage, WPARAM(index), 0);
                            *done = true;
                        }),
                        done});
    // Looking at the queue's state dispatches nothing.
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)) {
        if (GetTickCount64() >= deadline) return false;
        Sleep(1);
    }
    return true;
}

// Works on a copy so mutex_ is not held while the plug-in runs: a synchronous RequestRedraw sends
// to the host window on this thread and can reach RunNestedCall again. depth is callDepth_ + 1
// because CallChecked raises callDepth_ only during the call, and indices join
// returnedNestedCalls_ in the order calls return.
void ReferenceHost::RunNestedCall(std::size_t index) {
    NestedCallRecord record;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        record = nestedCalls_.at(index);
    }
    record.depth = callDepth_ + 1;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    switch (record.call) {
        case NestedCall::Draw:
            record.bitmap = bool(Draw(record.id, &record.result));
            break;
        case NestedCall::Click:
            record.result = Click(0);
            break;
        case NestedCall::Configure:
            record.result = Edit(record.id);
            break;
        case NestedCall::Finalize:
            record.result = Finalize();
            break;
        case NestedCall::FinalizeAndUnload:
            record.result = Finalize();
            Unload();
            break;
        case NestedCall::Initialize:
            record.result = Initialize();
            break;
        case NestedCall::Create:
            record.result = Create(record.id);
            break;
        case NestedCall::Restart:
            record.result = Finalize();
            // Initialize runs only when Finalize answered ok; otherwise the result stays
            // Finalize's.
            if (record.result.ok()) record.result = Initialize();
            break;
    }
    QueryPerformanceCounter(&end);
    record.milliseconds =
        double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
    std::lock_guard<std::mutex> hold(mutex_);
    record.inside = nestedCalls_.at(index).inside;
    nestedCalls_.at(index) = record;
    returnedNestedCalls_.push_back(index);
}

std::vector<NestedCallRecord> ReferenceHost::NestedCalls() const {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<NestedCallRecord> returned;
    for (std::size_t index : returnedNestedCalls_) returned.push_back(nestedCalls_[index]);
    return returned;
}

bool ReferenceHost::WaitForNestedCalls(std::size_t count, DWORD milliseconds) const {
    return WaitUntil(
        [&] {
            std::lock_guard<std::mutex> hold(mutex_);
            return returnedNestedCalls_.size() >= count;
        },
        milliseconds);
}

// Unmasks for one call when the option is on, and puts the caller's state back afterwards.
class ReferenceHost::FloatingPointScope {
  public:
    // Does nothing when the option is off. Otherwise it saves MXCSR, clears its three masks and
    // all sticky flags for the call, and names the running call for OnException; the previous name
    // comes back on leaving, so nested scopes report the innermost call.
    FloatingPointScope(ReferenceHost& host, const char* during)
        : host_(host), active_(host.unmaskedFloatingPoint_) {
        if (!active_) return;
        previousCall_ = std::exchange(host_.runningCall_, during);
        csr_ = _mm_getcsr();
        _mm_setcsr(csr_ & ~(kSseMasks | kSseFlags));
#ifndef _WIN64
        x87_ = X87ControlWord();
        SetX87ControlWord(std::uint16_t(x87_ & ~kX87Masks));
#endif
    }
    ~FloatingPointScope() {
        if (!active_) return;
#ifndef _WIN64
        SetX87ControlWord(x87_);
#endif
        _mm_setcsr(csr_);
        host_.runningCall_ = previousCall_;
    }
    FloatingPointScope(const FloatingPointScope&) = delete;
    FloatingPointScope& operator=(const FloatingPointScope&) = delete;

  private:
    ReferenceHost& host_;
    const bool active_;
    const char* previousCall_ = nullptr;
    std::uint32_t csr_ = 0;
#ifndef _WIN64
    std::uint16_t x87_ = 0;
#endif
};

// Acts only on floating-point exceptions on the host thread while a scope names a running call;
// anything else goes on to other handlers. It records the call, the code and the faulting module,
// then masks the exceptions in the saved context and clears the x87 flags before resuming.
LONG CALLBACK ReferenceHost::OnException(EXCEPTION_POINTERS* info) {
    ReferenceHost* host = g_host;
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (!host || !IsFloatingPointException(code) || GetCurrentThreadId() != host->hostThread_ ||
        !host->runningCall_)
        return EXCEPTION_CONTINUE_SEARCH;
    FloatingPointFault fault{host->runningCall_, code,
                             ModuleOf(info->ExceptionRecord->ExceptionAddress)};
    {
        std::lock_guard<std::mutex> hold(host->mutex_);
        host->floatingPointFaults_.push_back(std::move(fault));
    }
    // Resume the faulting instruction with the exceptions masked: it then gives the default
    // result (an infinity or a NaN), as it would for a host that masks them.
    CONTEXT& c = *info->ContextRecord;
#ifdef _WIN64
    // On x64, MXCSR is held both in the context and in its floating-point save area, and both are
    // masked.
    c.MxCsr |= kSseMasks;
    c.FltSave.MxCsr |= kSseMasks;
    c.FltSave.ControlWord |= kX87AllMasks;
    c.FltSave.StatusWord &= std::uint16_t(~kX87Flags);
#else
    c.FloatSave.ControlWord |= kX87AllMasks;
    c.FloatSave.StatusWord &= ~DWORD(kX87Flags);
    *reinterpret_cast<DWORD*>(c.ExtendedRegisters + 24) |= kSseMasks;  // MXCSR in FXSAVE
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

void ReferenceHost::SetUnmaskedFloatingPoint(bool on) {
    unmaskedFloatingPoint_ = on;
    // Added as the first handler to run, and only once however often the option is turned on.
    if (on && !exceptionHandler_) exceptionHandler_ = AddVectoredExceptionHandler(1, &OnException);
    if (!on && exceptionHandler_)
        RemoveVectoredExceptionHandler(std::exchange(exceptionHandler_, nullptr));
}

std::vector<FloatingPointFault> ReferenceHost::FloatingPointFaults() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return floatingPointFaults_;
}

// Checks the fault check itself: divides 1.0 by 0.0 inside a scope and passes when exactly one
// fault was recorded and the resumed division gave infinity, above 1e308. The fault is then
// removed and the option set back as it was.
bool ReferenceHost::FaultCheckCatchesDivision() {
    const bool wasOn = unmaskedFloatingPoint_;
    SetUnmaskedFloatingPoint(true);
    const std::size_t before = FloatingPointFaults().size();
    // volatile keeps the division from being folded at compile time, so it runs with the masks
    // cleared.
    volatile double zero = 0.0;
    volatile double quotient = 0.0;
    {
        FloatingPointScope scope(*this, "FaultCheckCatchesDivision");
        quotient = 1.0 / zero;
    }
    bool caught = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        caught = floatingPointFaults_.size() == before + 1 && quotient > 1e308;
        floatingPointFaults_.resize(before);
    }
    SetUnmaskedFloatingPoint(wasOn);
    return caught;
}

bool ReferenceHost::Load() {
    if (!module_) {
        // Loading runs the plug-in's start-up code, so it is watched by a scope like any other
        // call.
        FloatingPointScope scope(*this, "LoadLibrary");
        module_ = LoadLibraryW(dllPath_.c_str());
        // A slow share set before loading is attached once the module exists.
        if (module_ && slowShare_) slowShare_->Attach(module_);
    }
    return module_ != nullptr;
}

SlowShare& ReferenceHost::SetSlowShare(char letter, std::wstring folder, DWORD delayMs) {
    // The old share goes before the new one is made.
    slowShare_.reset();  // one at a time
    slowShare_ = std::make_unique<SlowShare>(letter, std::move(folder), delayMs);
    slowShare_->Attach(module_);
    return *slowShare_;
}

void ReferenceHost::Unload() {
    if (!module_) return;
    FloatingPointScope scope(*this, "FreeLibrary");
    FreeLibrary(std::exchange(module_, nullptr));
}

// Checks every storage word against the pattern except the handler slots and the two words of each
// of the six service entries, at x86 offsets n and n + 4, which the host wrote itself;
// RecordOffset turns each x86 offset into this build's.
bool ReferenceHost::HostBytesUntouched() const {
    const auto* words = storage_.data();
    const auto isService = [](std::size_t byteOffset) {
        for (std::size_t x86 : {8, 24, 40, 48, 96, 208})
            if (byteOffset == spacegauge::RecordOffset(x86) ||
                byteOffset == spacegauge::RecordOffset(x86 + 4))
                return true;
        return false;
    };
    for (std::size_t i = 0; i < kStorageWords; ++i) {
        const std::size_t offset = i * sizeof(std::uintptr_t);
        if (offset >= spacegauge::RecordOffset(216) && offset < spacegauge::RecordOffset(244))
            continue;  // the handler slots are the plug-in's
        if (isService(offset)) continue;
        if (words[i] != kHostPattern) return false;
    }
    return true;
}

// Calls fn with up to four word arguments. On x64 the call is cast to a signature of matching
// count; four or more use the four-argument form. On x86 CallStdcallChecked makes the call and
// reports how far the stack was left off, which goes into stackFaults_. Throws for a null entry.
HandlerResult ReferenceHost::CallChecked(void* fn, const char* name,
                                         std::initializer_list<std::uintptr_t> args) {
    if (!fn) throw std::runtime_error(std::string("no entry for ") + name);
    HandlerResult result;
    FloatingPointScope scope(*this, name);
    ++callDepth_;
    // Leave lowers callDepth_ again even when the call throws.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{callDepth_};
#ifdef _WIN64
    const auto* a = args.begin();
    using F0 = std::uintptr_t (*)();
    using F1 = std::uintptr_t (*)(std::uintptr_t);
    using F2 = std::uintptr_t (*)(std::uintptr_t, std::uintptr_t);
    using F3 = std::uintptr_t (*)(std::uintptr_t, std::uintptr_t, std::uintptr_t);
    using F4 = std::uintptr_t (*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
    switch (args.size()) {
        case 0:
            result.raw = reinterpret_cast<F0>(fn)();
            break;
        case 1:
            result.raw = reinterpret_cast<F1>(fn)(a[0]);
            break;
        case 2:
            result.raw = reinterpret_cast<F2>(fn)(a[0], a[1]);
            break;
        case 3:
            result.raw = reinterpret_cast<F3>(fn)(a[0], a[1], a[2]);
            break;
        default:
            result.raw = reinterpret_cast<F4>(fn)(a[0], a[1], a[2], a[3]);
            break;
    }
#else
    std::uint32_t words[4] = {};
    std::size_t n = 0;
    for (std::uintptr_t v : args) words[n++] = std::uint32_t(v);
    std::int32_t imbalance = 0;
    result.raw = CallStdcallChecked(fn, words, std::uint32_t(n), &imbalance);
    if (imbalance != 0)
        stackFaults_.push_back(std::string(name) + " left the stack off by " +
                               std::to_string(imbalance) + " bytes");
#endif
    return result;
}

HandlerResult ReferenceHost::CallExport(const char* name,
                                        std::initializer_list<std::uintptr_t> args) {
    if (!module_) throw std::runtime_error("the plug-in is not loaded");
    return CallChecked(reinterpret_cast<void*>(GetProcAddress(module_, name)), name, args);
}

// Slots count from 1, so slot 1 is handlers[0].
HandlerResult ReferenceHost::CallSlot(int slot, const char* name,
                                      std::initializer_list<std::uintptr_t> args) {
    return CallChecked(record_->handlers[slot - 1], name, args);
}

// Each Initialize opens a new session, up to the cap, and rewrites the context words for it before
// the plug-in sees the record, so words kept from an earlier session carry an older offset.
HandlerResult ReferenceHost::Initialize() {
    finalized_ = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (sessions_.size() < std::size_t(kMaxSessions)) sessions_.emplace_back();
    }
    SetContextWords(ContextWordsOffset());
    const HandlerResult r =
        CallExport("Q_Initialization", {reinterpret_cast<std::uintptr_t>(record_)});
    initialized_ = true;
    return r;
}

// initialized_ is cleared before the call, so the destructor does not finalize again after a
// throw; finalized_ is set only after it returns, so services called during Q_Finalization are not
// counted as after it.
HandlerResult ReferenceHost::Finalize() {
    initialized_ = false;
    const HandlerResult r = CallExport("Q_Finalization", {});
    finalized_ = true;
    std::lock_guard<std::mutex> hold(mutex_);
    if (!sessions_.empty()) sessions_.back().finalized = true;
    return r;
}

// Checks the stack check itself: GetMagicID called with one word more than MagicId passes should
// be recorded as leaving the stack off; that record is removed again. x64 has no such check and
// answers true.
bool ReferenceHost::StackCheckCatchesImbalance() {
#ifdef _WIN64
    return true;
#else
    const std::size_t before = stackFaults_.size();
    CallExport("GetMagicID", {0});
    const bool caught = stackFaults_.size() == before + 1;
    stackFaults_.resize(before);
    return caught;
#endif
}

HandlerResult ReferenceHost::MagicId() {
    return CallExport("GetMagicID", {});
}

void ReferenceHost::SetInstance(InstanceId id, std::int32_t index, HostRect rect) {
    std::lock_guard<std::mutex> hold(mutex_);
    instances_[id].index = index;
    instances_[id].rect = rect;
}

// Each later AnswerIndex moves this instance's index by step after answering.
void ReferenceHost::SetIndexDrift(InstanceId id, std::int32_t step) {
    std::lock_guard<std::mutex> hold(mutex_);
    instances_[id].drift = step;
}

// The id is marked created in the newest session before the handler runs, so services it calls for
// this id pass CheckSession.
HandlerResult ReferenceHost::Create(InstanceId id) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!sessions_.empty()) sessions_.back().created.insert(id);
    }
    return CallSlot(1, "Q_OnCreate", {id});
}
HandlerResult ReferenceHost::Stub2(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c,
                                   std::uintptr_t d) {
    return CallSlot(2, "Q_Stub2", {a, b, c, d});
}
HandlerResult ReferenceHost::Click(std::uintptr_t arg) {
    return CallSlot(3, "Q_OnClick", {arg});
}
HandlerResult ReferenceHost::Edit(InstanceId id) {
    return CallSlot(4, "Q_OnEdit", {id});
}
HandlerResult ReferenceHost::Stub5(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
    return CallSlot(5, "Q_Stub5", {a, b, c});
}
HandlerResult ReferenceHost::Stub6(std::uintptr_t a) {
    return CallSlot(6, "Q_Stub6", {a});
}

// Q_OnDraw writes its bitmap into the pointed-to variable, which still holds preset when the
// handler writes nothing; the HostBitmap returned owns and disposes of it.
HostBitmap ReferenceHost::Draw(InstanceId id, HandlerResult* result, void* preset) {
    void* variable = preset;
    const HandlerResult r =
        CallSlot(7, "Q_OnDraw", {id, reinterpret_cast<std::uintptr_t>(&variable)});
    if (result) *result = r;
    return HostBitmap(static_cast<Gdiplus::GpBitmap*>(variable));
}

// Runs the thread's messages until the deadline: thread redraw messages are drawn and timed here,
// their bitmaps disposed of at once, and all others are dispatched to HostWindowProc. Between
// bursts it sleeps until input comes or time runs out.
void ReferenceHost::Pump(DWORD milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.hwnd == nullptr && msg.message == kRedrawMessage) {
                LARGE_INTEGER frequency, start, end;
                QueryPerformanceFrequency(&frequency);
                QueryPerformanceCounter(&start);
                Draw(InstanceId(msg.wParam));
                QueryPerformanceCounter(&end);
                servedDrawTimes_.push_back(double(end.QuadPart - start.QuadPart) * 1000.0 /
                                           double(frequency.QuadPart));
                ++redrawsServed_;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(deadline - now), QS_ALLINPUT);
    }
}

// slotsFilled counts the handler slots the record held at the moment of the call; the session
// check and the append share one hold of mutex_.
void ReferenceHost::Record(ServiceCall call) {
    if (finalized_) ++callsAfterFinalization_;
    call.onHostThread = call.thread == hostThread_;
    for (void* slot : record_->handlers) call.slotsFilled += slot != nullptr;
    std::lock_guard<std::mutex> hold(mutex_);
    CheckSession(call);
    calls_.push_back(std::move(call));
}

std::vector<ServiceCall> ReferenceHost::Calls() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
}

std::vector<ServiceCall> ReferenceHost::CallsOf(const std::string& service) const {
    std::vector<ServiceCall> out;
    for (ServiceCall& c : Calls())
        if (c.service == service) out.push_back(std::move(c));
    return out;
}

std::vector<ServiceCall> ReferenceHost::TakeCalls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return std::exchange(calls_, {});
}

void ReferenceHost::ClearCalls() {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.clear();
}

std::int32_t ReferenceHost::IndexOf(InstanceId id) const {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto it = instances_.find(id);
    // An instance never set answers its own id as its index.
    return it == instances_.end() ? std::int32_t(id) : it->second.index;
}

std::int32_t ReferenceHost::AnswerIndex(InstanceId id) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto it = instances_.find(id);
    if (it == instances_.end()) return std::int32_t(id);
    const std::int32_t answer = it->second.index;
    it->second.index += it->second.drift;
    return answer;
}

HostRect ReferenceHost::RectOf(InstanceId id) const {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto it = instances_.find(id);
    // An instance never set gets a 128 by 128 rect at the origin.
    return it == instances_.end() ? HostRect{0, 0, 128, 128} : it->second.rect;
}

void ReferenceHost::SetCaption(InstanceId id, const wchar_t* caption) {
    std::lock_guard<std::mutex> hold(mutex_);
    instances_[id].caption = caption ? caption : L"";
}

std::wstring ReferenceHost::Caption(InstanceId id) const {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto it = instances_.find(id);
    return it == instances_.end() ? L"" : it->second.caption;
}

// From another thread while the redraw lock is held, a request signals requestEntered_ and blocks
// until the lock is freed, counted meanwhile in requestsWaitingForLock_. Then it either posts to
// the host thread without waiting or, in synchronous mode, signals again, sleeps the set delay
// when off the host thread, and sends to the host window, returning only after the draw.
void ReferenceHost::RequestRedraw(InstanceId id) {
    if (GetCurrentThreadId() != hostThread_ &&
        WaitForSingleObject(redrawLockFree_, 0) == WAIT_TIMEOUT) {
        ++requestsWaitingForLock_;
        SetEvent(requestEntered_);
        WaitForSingleObject(redrawLockFree_, INFINITE);
        --requestsWaitingForLock_;
    }
    if (!synchronousRedraw_) {
        PostThreadMessageW(hostThread_, kRedrawMessage, WPARAM(id), 0);  // never waits
        return;
    }
    SetEvent(requestEntered_);
    if (GetCurrentThreadId() != hostThread_) Sleep(redrawDelayMs_);
    SendMessageW(hostWindow_, kSyncRedrawMessage, WPARAM(id), 0);
}

}  // namespace refhost
