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
#include <windows.h>

#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace spacegauge {

// A worker with nothing to do for this long gives its thread back.
constexpr DWORD kWorkerIdleMs = 10000;
// A drive whose job takes longer than this is slow: not worth waiting for until a job of it
// is done within it again. Local disks and healthy shares answer in a few milliseconds; the
// bound leaves room for a busy machine and stays well under a draw's deadline.
constexpr DWORD kPromptMs = 100;

class WorkerKey {
  public:
    // `root` as PathRoot gives it ("c:", "\\srv\share"; empty for the current drive).
    static WorkerKey Drive(std::string root) { return WorkerKey(false, std::move(root)); }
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

    // Queues `job` for the worker of `key`, starting one when there is none. Nothing escapes
    // the job. Throws Exception when no thread can be made, Cancelled once the dock has
    // finalized the plug-in.
    void Run(const WorkerKey& key, std::function<void()> job);

    // Whether the drive is slow: the job it runs now began more than the prompt bound ago, or
    // its last job took longer. The processor is never slow.
    bool Slow(const WorkerKey& key) const;

    // Threads serving a worker now.
    std::size_t Threads() const;

    // Ends every worker that is not inside a job now, and waits until they have (with sent
    // messages dispatched). A worker inside a job ends after it.
    void EndIdle();

  private:
    struct Shared;
    // Shared with the threads, which may outlive the owner.
    std::shared_ptr<Shared> shared_;
};

// The plug-in's workers.
BackgroundWorkers& Workers();

// Ends the plug-in's idle workers, so that the dock's FreeLibrary that follows finalization
// unloads the library.
void EndIdleBackgroundWorkers();

}  // namespace spacegauge
