/*
 * Replaces the plug-in's imported malloc with a wrapper that answers null once, on the thread last
 * named by FailNextOn, and passes every other call to the saved original. The wrapper's state is
 * process-wide atomics, so only one instance installs at a time, and a second one finds
 * g_installed set and stays uninstalled.
 */
#include "allocation_failure.h"

#include <memory>

namespace refhost {
namespace {

using Malloc = void*(__cdecl*)(std::size_t);

std::atomic<Malloc> g_malloc{nullptr};
std::atomic<bool> g_installed{false};  // one at a time
std::atomic<DWORD> g_thread{0};
std::atomic<bool> g_failed{false};

void* __cdecl FailingMalloc(std::size_t size) {
    // The exchange makes the failure happen once: the first matching call sets the flag and gets
    // null, and every later call finds it already set and goes on to malloc.
    if (GetCurrentThreadId() == g_thread.load() && !g_failed.exchange(true)) return nullptr;
    return g_malloc.load()(size);
}

}  // namespace

AllocationFailure::AllocationFailure(HMODULE plugin) {
    void** slot = plugin ? ImportSlot(plugin, "msvcrt.dll", "malloc") : nullptr;
    if (!slot || g_installed.exchange(true)) return;
    g_malloc = reinterpret_cast<Malloc>(*slot);
    g_thread = 0;
    g_failed = false;
    patch_ = std::make_unique<ImportPatch>(plugin, slot, reinterpret_cast<void*>(&FailingMalloc));
}

AllocationFailure::~AllocationFailure() {
    if (!patch_) return;
    g_thread = 0;
    patch_.reset();
    g_installed = false;
    // g_malloc stays: a call still inside the wrapper may yet need it.
}

bool AllocationFailure::installed() const {
    return patch_ != nullptr;
}

void AllocationFailure::FailNextOn(DWORD thread) {
    g_failed = false;
    g_thread = thread;
}

bool AllocationFailure::failed() const {
    return g_failed.load();
}

}  // namespace refhost
