#pragma once
// Work that may take as long as a drive takes to answer runs on background workers: one thread
// per drive or share, which runs everything that touches it (its figures, its files, the shell
// on them) one job after another, so a job that hangs holds up only its own drive; and one for
// the processor, for work that touches no drive (decoding a picture already read), which so
// never waits behind a drive, nor a drive's work behind it. One stalled share therefore holds
// one thread. A worker keeps its thread for the next job while jobs come, and ends when idle for
// a while or when told to. Workers hold their own reference to the module and leave through
// FreeLibraryAndExitThread, so one that is stuck in a job when the dock finalizes and unloads
// the library never runs unloaded code.
//
// Every job of a drive's worker runs with critical-error boxes off (error_mode.h): an empty card
// reader or disc drive never makes Windows ask the user for a disk, whatever the job touches.
//
// A job belongs to the session it was queued in (plugin_lifetime.h): once that session has
// ended, the job is dropped unstarted, and with it whatever it would have answered.
#include <windows.h>

#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "win32/deadline.h"

namespace spacegauge {

// A worker with nothing to do for this long gives its thread back.
constexpr DWORD kWorkerIdleMs = 10000;
// A drive whose question takes longer than this is slow: not worth waiting for until a
// question of it is answered within it again. Local disks and healthy shares answer in a few
// milliseconds; the bound leaves room for a busy machine and stays well under a draw's deadline.
constexpr DWORD kPromptMs = 100;

// What a job is to its drive. Only the drive's own questions (its figures, a file's stamp) tell
// whether it answers promptly; a program's launch or a large file's bytes may take long on the
// fastest disk.
enum class JobKind { Question, Other };

class WorkerKey {
  public:
    // The worker of the drive or share the path is on (path_route.h); relative and bare names
    // share one of their own.
    static WorkerKey OfPath(std::string_view path);
    static WorkerKey OfPath(std::wstring_view path);
    static WorkerKey Processor() { return WorkerKey(true, {}); }
    bool processor() const { return processor_; }
    const std::string& root() const { return root_; }
    auto operator<=>(const WorkerKey&) const = default;

  private:
    WorkerKey(bool processor, std::string root) : processor_(processor), root_(std::move(root)) {}
    bool processor_ = false;
    std::string root_;
};

class BackgroundWorkers {
  public:
    explicit BackgroundWorkers(DWORD idleMs = kWorkerIdleMs, DWORD promptMs = kPromptMs);
    BackgroundWorkers(const BackgroundWorkers&) = delete;
    BackgroundWorkers& operator=(const BackgroundWorkers&) = delete;

    // Queues `job` for the worker of `key`, for the session open now, starting a thread when
    // there is none. Nothing escapes the job. Throws Exception when no thread can be made,
    // Cancelled once the dock has finalized the plug-in.
    void Run(const WorkerKey& key, std::function<void()> job, JobKind kind = JobKind::Other);

    // From inside a question's job on the worker of `key`: the drive has answered the question
    // itself, and what the job does next (reading a file's bytes, say) tells nothing of how
    // promptly it answers.
    void QuestionAnswered(const WorkerKey& key);

    // Whether the drive is slow: the question it works on now began more than the prompt bound
    // ago, or its last question took longer. The processor is never slow.
    bool Slow(const WorkerKey& key) const;

    // Threads serving a worker now.
    std::size_t Threads() const;

    // Drops, unstarted, the queued jobs of every session that is no longer open, then ends
    // every worker with nothing left to do, waiting for those within the deadline (with sent
    // messages dispatched). A worker inside a job is not waited for: it ends after it.
    void EndSessionWork(const Deadline& deadline);

  private:
    struct Shared;
    // Shared with the threads, which may outlive the owner.
    std::shared_ptr<Shared> shared_;
};

// The plug-in's workers.
BackgroundWorkers& Workers();

}  // namespace spacegauge
