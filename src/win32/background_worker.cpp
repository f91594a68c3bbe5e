#include "win32/background_worker.h"

#include <windows.h>

#include <deque>
#include <map>
#include <vector>

#include "win32/exception.h"
#include "win32/message_wait.h"
#include "win32/module_thread.h"
#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

// A worker that has had nothing to do for this long gives its thread back.
constexpr DWORD kIdleMs = 10000;

struct Worker {
    std::deque<std::function<void()>> jobs;
    ScopedHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    ScopedHandle thread;   // of the latest thread; kept until the next one replaces it
    bool running = false;  // a thread serves this worker
    bool busy = false;     // ... and is inside a job
    bool ending = false;   // ... and is to end once it has no job
};

CriticalSection g_lock;
// Never destroyed: a worker stuck in a job at process exit still refers to its entry.
std::map<std::string, Worker>& Workers() {  // guarded by g_lock
    static auto* workers = new std::map<std::string, Worker>;
    return *workers;
}

void Serve(const std::string& key) {
    bool idle = false;
    for (;;) {
        std::function<void()> job;
        HANDLE wake = nullptr;
        {
            ScopedLock hold(g_lock);
            Worker& worker = Workers()[key];
            if (!worker.jobs.empty()) {
                job = std::move(worker.jobs.front());
                worker.jobs.pop_front();
                worker.busy = true;
            } else if (idle || worker.ending) {
                worker.running = false;
                return;
            }
            wake = worker.wake.get();
        }
        if (job) {
            try {
                job();
            } catch (...) {
                // A job reports through what it shares with its caller, never by unwinding.
            }
            job = nullptr;  // what it holds goes while the module is surely loaded
            ScopedLock hold(g_lock);
            Workers()[key].busy = false;
            continue;
        }
        idle = WaitForSingleObject(wake, kIdleMs) == WAIT_TIMEOUT;
    }
}

}  // namespace

void RunInBackground(const std::string& key, std::function<void()> job) {
    ScopedLock hold(g_lock);
    Worker& worker = Workers()[key];
    if (!worker.wake) throw Exception("Unable to create an event.");
    worker.jobs.push_back(std::move(job));
    worker.ending = false;
    if (worker.running) {
        SetEvent(worker.wake.get());
        return;
    }
    try {
        worker.thread = StartModuleThread([key] { Serve(key); });
    } catch (...) {
        worker.jobs.pop_back();
        throw;
    }
    worker.running = true;
}

void EndIdleBackgroundWorkers() {
    std::vector<HANDLE> ending;
    {
        ScopedLock hold(g_lock);
        for (auto& [key, worker] : Workers()) {
            if (!worker.running) continue;
            worker.ending = true;
            SetEvent(worker.wake.get());
            HANDLE copy = nullptr;
            if (!worker.busy &&
                DuplicateHandle(GetCurrentProcess(), worker.thread.get(), GetCurrentProcess(),
                                &copy, SYNCHRONIZE, FALSE, 0)) {
                ending.push_back(copy);
            }
        }
    }
    for (const HANDLE thread : ending) {
        const ScopedHandle owned(thread);
        // An idle worker ends at once; the bound only keeps a surprise from hanging the dock.
        WaitDispatchingSent(thread, 2000);
    }
}

}  // namespace spacegauge
