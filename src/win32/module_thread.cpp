#include "win32/module_thread.h"

#include <memory>

#include "win32/exception.h"
#include "win32/plugin_lifetime.h"

namespace spacegauge {
namespace {

struct ThreadStart {
    std::function<void()> work;
    HMODULE module = nullptr;  // the thread's own reference
};

DWORD WINAPI ModuleThreadProc(LPVOID parameter) {
    HMODULE module = nullptr;
    {
        const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
        module = start->module;
        try {
            start->work();
        } catch (...) {
            // Nothing may end a thread of ours by unwinding out of it.
        }
    }
    // The reference is dropped by code outside this module, after the last of ours has run.
    FreeLibraryAndExitThread(module, 0);
}

}  // namespace

ScopedHandle StartModuleThread(std::function<void()> work, bool suspended) {
    // Once the dock has finalized the plug-in nothing new starts.
    if (PluginClosed()) throw Cancelled();
    auto start = std::make_unique<ThreadStart>();
    start->work = std::move(work);
    ScopedModule module = HoldThisLibrary();
    if (!module) throw Exception("Unable to create a thread.");
    start->module = module.get();
    ScopedHandle thread(CreateThread(nullptr, 0, &ModuleThreadProc, start.get(),
                                     suspended ? CREATE_SUSPENDED : 0, nullptr));
    if (!thread) throw Exception("Unable to create a thread.");
    module.release();  // the thread owns both now
    start.release();
    return thread;
}

}  // namespace spacegauge
