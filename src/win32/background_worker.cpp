#include "win32/background_worker.h"

#include <deque>
#include <map>
#include <vector>

#include "win32/exception.h"
#include "win32/message_wait.h"
#include "win32/module_thread.h"
#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

struct Worker {
    std::deque<std::function<void()>> jobs;
    ScopedHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    ScopedHandle thread;    // of the latest thread; kept until the next one replaces it
    bool running = false;   // a thread serves this worker
    bool busy = false;      // ... and is inside a job
    bool ending = false;    // ... and is to end once it has no job
    DWORD jobStart = 0;     // when the job now running began
    bool lastLate = false;  // the last job took longer than the prompt bound
};

}  // namespace

struct BackgroundWorkers::Shared {
    Shared(DWORD idle, DWORD prompt) : idleMs(idle), promptMs(prompt) {}
    const DWORD idleMs;
    const DWORD promptMs;
    mutable CriticalSection lock;
    std::map<WorkerKey, Worker> workers;  // guarded by lock

    void Serve(const WorkerKey& key) {
        bool idle = false;
        for (;;) {
            std::function<void()> job;
            HANDLE wake = nullptr;
            {
                ScopedLock hold(lock);
                Worker& worker = workers[key];
                if (!worker.jobs.empty()) {
                    job = std::move(worker.jobs.front());
                    worker.jobs.pop_front();
                    worker.busy = true;
                    worker.jobStart = GetTickCount();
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
                ScopedLock hold(lock);
                Worker& worker = workers[key];
                worker.busy = false;
                worker.lastLate = GetTickCount() - worker.jobStart > promptMs;
                idle = false;
                continue;
            }
            idle = WaitForSingleObject(wake, idleMs) == WAIT_TIMEOUT;
        }
    }
};

BackgroundWorkers::BackgroundWorkers(DWORD idleMs, DWORD promptMs)
    : shared_(std::make_shared<Shared>(idleMs, promptMs)) {}

void BackgroundWorkers::Run(const WorkerKey& key, std::function<void()> job) {
    ScopedLock hold(shared_->lock);
    Worker& worker = shared_->workers[key];
    if (!worker.wake) throw Exception("Unable to create an event.");
    worker.jobs.push_back(std::move(job));
    worker.ending = false;
    if (worker.running) {
        SetEvent(worker.wake.get());
        return;
    }
    try {
        worker.thread = StartModuleThread([shared = shared_, key] { shared->Serve(key); });
    } catch (...) {
        worker.jobs.pop_back();
        throw;
    }
    worker.running = true;
}

bool BackgroundWorkers::Slow(const WorkerKey& key) const {
    if (key.processor()) return false;
    ScopedLock hold(shared_->lock);
    const auto found = shared_->workers.find(key);
    if (found == shared_->workers.end()) return false;
    const Worker& worker = found->second;
    if (worker.busy && GetTickCount() - worker.jobStart > shared_->promptMs) return true;
    return worker.lastLate;
}

std::size_t BackgroundWorkers::Threads() const {
    ScopedLock hold(shared_->lock);
    std::size_t running = 0;
    for (const auto& [key, worker] : shared_->workers) running += worker.running ? 1 : 0;
    return running;
}

void BackgroundWorkers::EndIdle() {
    std::vector<HANDLE> ending;
    {
        ScopedLock hold(shared_->lock);
        for (auto& [key, worker] : shared_->workers) {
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

BackgroundWorkers& Workers() {
    // Never destroyed: a worker stuck in a job at process exit still refers to its entry.
    static auto* workers = new BackgroundWorkers;
    return *workers;
}

void EndIdleBackgroundWorkers() {
    Workers().EndIdle();
}

}  // namespace spacegauge
