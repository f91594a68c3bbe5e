#include "win32/background_worker.h"

#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "win32/error_mode.h"
#include "win32/exception.h"
#include "win32/message_wait.h"
#include "win32/module_thread.h"
#include "win32/path_route.h"
#include "win32/plugin_lifetime.h"
#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

struct Job {
    std::function<void()> work;
    SessionId session = 0;
    JobKind kind = JobKind::Other;
};

struct Worker {
    std::deque<Job> jobs;
    ScopedHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    ScopedHandle thread;            // of the latest thread; kept until the next one replaces it
    bool running = false;           // a thread serves this worker
    bool busy = false;              // ... and is inside a job
    bool ending = false;            // ... and is to end once it has no job
    bool asking = false;            // the job it is inside is a question of the drive's
    DWORD questionStart = 0;        // when that question began
    bool lastQuestionLate = false;  // the last question took longer than the prompt bound
};

// Takes out the jobs of sessions no longer open; the caller lets them go outside the lock,
// since what they hold answers whoever waits for them.
std::vector<Job> TakeEndedJobs(Worker& worker) {
    std::vector<Job> ended;
    for (auto it = worker.jobs.begin(); it != worker.jobs.end();) {
        if (SessionOpen(it->session)) {
            ++it;
        } else {
            ended.push_back(std::move(*it));
            it = worker.jobs.erase(it);
        }
    }
    return ended;
}

// Runs one job and lets go of what it holds while the module is surely loaded. The processor's
// touch no drive, so they leave the error mode alone (on XP and Vista it is the process's).
void Perform(const WorkerKey& key, Job& job) {
    std::optional<CriticalErrorBoxesOff> quiet;
    if (!key.processor()) quiet.emplace();
    try {
        job.work();
    } catch (...) {
        // A job reports through what it shares with its caller, never by unwinding.
    }
    job.work = nullptr;
}

}  // namespace

struct BackgroundWorkers::Shared {
    Shared(DWORD idle, DWORD prompt) : idleMs(idle), promptMs(prompt) {}
    const DWORD idleMs;
    const DWORD promptMs;
    mutable CriticalSection lock;
    std::map<WorkerKey, Worker> workers;  // guarded by lock

    // Guarded by lock.
    void Answered(Worker& worker) const {
        if (worker.asking)
            worker.lastQuestionLate = GetTickCount() - worker.questionStart > promptMs;
        worker.asking = false;
    }

    void Serve(const WorkerKey& key) {
        bool idle = false;
        for (;;) {
            Job job;
            std::vector<Job> ended;
            HANDLE wake = nullptr;
            {
                ScopedLock hold(lock);
                Worker& worker = workers[key];
                ended = TakeEndedJobs(worker);
                if (!worker.jobs.empty()) {
                    job = std::move(worker.jobs.front());
                    worker.jobs.pop_front();
                    worker.busy = true;
                    worker.asking = job.kind == JobKind::Question;
                    worker.questionStart = GetTickCount();
                } else if (ended.empty() && (idle || worker.ending)) {
                    worker.running = false;
                    return;
                }
                wake = worker.wake.get();
            }
            const bool dropped = !ended.empty();
            ended.clear();
            if (job.work) {
                Perform(key, job);
                ScopedLock hold(lock);
                Worker& worker = workers[key];
                worker.busy = false;
                Answered(worker);
                idle = false;
                continue;
            }
            if (dropped) continue;
            idle = WaitForSingleObject(wake, idleMs) == WAIT_TIMEOUT;
        }
    }
};

WorkerKey WorkerKey::OfPath(std::string_view path) {
    return WorkerKey(false, PathRoot(path));
}

WorkerKey WorkerKey::OfPath(std::wstring_view path) {
    return WorkerKey(false, PathRoot(path));
}

BackgroundWorkers::BackgroundWorkers(DWORD idleMs, DWORD promptMs)
    : shared_(std::make_shared<Shared>(idleMs, promptMs)) {}

void BackgroundWorkers::Run(const WorkerKey& key, std::function<void()> job, JobKind kind) {
    const SessionId session = CurrentSession();
    // Once the dock has finalized the plug-in nothing new is queued.
    if (!SessionOpen(session)) throw Cancelled();
    ScopedLock hold(shared_->lock);
    Worker& worker = shared_->workers[key];
    if (!worker.wake) throw Exception("Unable to create an event.");
    worker.jobs.push_back({std::move(job), session, kind});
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

void BackgroundWorkers::QuestionAnswered(const WorkerKey& key) {
    ScopedLock hold(shared_->lock);
    const auto found = shared_->workers.find(key);
    if (found != shared_->workers.end()) shared_->Answered(found->second);
}

bool BackgroundWorkers::Slow(const WorkerKey& key) const {
    if (key.processor()) return false;
    ScopedLock hold(shared_->lock);
    const auto found = shared_->workers.find(key);
    if (found == shared_->workers.end()) return false;
    const Worker& worker = found->second;
    if (worker.asking && GetTickCount() - worker.questionStart > shared_->promptMs) return true;
    return worker.lastQuestionLate;
}

std::size_t BackgroundWorkers::Threads() const {
    ScopedLock hold(shared_->lock);
    std::size_t running = 0;
    for (const auto& [key, worker] : shared_->workers) running += worker.running ? 1 : 0;
    return running;
}

void BackgroundWorkers::EndSessionWork(const Deadline& deadline) {
    std::vector<Job> ended;
    std::vector<ScopedHandle> ending;
    {
        ScopedLock hold(shared_->lock);
        for (auto& [key, worker] : shared_->workers) {
            for (Job& job : TakeEndedJobs(worker)) ended.push_back(std::move(job));
            if (!worker.running || !worker.jobs.empty()) continue;
            worker.ending = true;
            SetEvent(worker.wake.get());
            HANDLE copy = nullptr;
            if (!worker.busy &&
                DuplicateHandle(GetCurrentProcess(), worker.thread.get(), GetCurrentProcess(),
                                &copy, SYNCHRONIZE, FALSE, 0)) {
                ending.emplace_back(copy);
            }
        }
    }
    // Their answers come as "none" now, to whoever waits.
    ended.clear();
    for (const ScopedHandle& thread : ending) {
        const DWORD left = deadline.Left();
        if (left == 0) break;
        WaitDispatchingSent(thread.get(), left);
    }
}

// A bound the environment sets, in milliseconds: tests whose drives are a volume of their own
// making set the prompt bound and the idle time (SPACEGAUGE_PROMPT_MS,
// SPACEGAUGE_WORKER_IDLE_MS), so that none depends on how fast that volume answers on a busy
// machine. Read when the library's workers are first needed.
DWORD BoundFromEnvironment(const wchar_t* name, DWORD fallback) {
    wchar_t text[11] = {};
    const DWORD length = GetEnvironmentVariableW(name, text, 11);
    if (length == 0 || length >= 10) return fallback;
    DWORD value = 0;
    for (DWORD i = 0; i < length; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return fallback;
        value = value * 10 + DWORD(text[i] - L'0');
    }
    return value;
}

BackgroundWorkers& Workers() {
    // Never destroyed: a worker stuck in a job at process exit still refers to its entry.
    static auto* workers =
        new BackgroundWorkers(BoundFromEnvironment(L"SPACEGAUGE_WORKER_IDLE_MS", kWorkerIdleMs),
                              BoundFromEnvironment(L"SPACEGAUGE_PROMPT_MS", kPromptMs));
    return *workers;
}

}  // namespace spacegauge
