/*
 * Keeps one Entry per key under a lock in a Board that worker tasks share through a shared_ptr, so
 * answers that arrive after the owner is gone still have a board to land on. AskErased first joins
 * or starts each key's question under the lock. It then waits for all of them against one deadline
 * while dispatching sent messages. Finally, under the lock again, it reads each result or falls
 * back to the key's last answer. Board::Answered is where every question finishes; WaitErased only
 * waits on what is outstanding.
 */
#include "win32/legacy_slow_questions.h"

#include <map>

#include "win32/background_worker.h"
#include "win32/exception.h"
#include "win32/message_wait.h"
#include "win32/plugin_lifetime.h"
#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

// One asking, shared by the worker and every caller waiting on it; `done` is manual-reset so every
// waiter sees it signalled.
struct AskedQuestion {
    ScopedHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // Taken when the question is created, before the worker starts.
    const DWORD asked = GetTickCount();
    std::shared_ptr<const void> answer;  // guarded by the board's lock
    bool finished = false;               // guarded by the board's lock
};

struct Entry {
    std::shared_ptr<AskedQuestion> outstanding;
    std::shared_ptr<const void> last;  // the latest answer
    int waiting = 0;                   // callers waiting for `outstanding` now
    bool slow = false;                 // answered late, and not promptly since
    std::uint32_t lateAnswers = 0;
};

}  // namespace

struct LegacySlowQuestions::Board {
    explicit Board(DWORD prompt) : promptMs(prompt) {}
    const DWORD promptMs;
    mutable CriticalSection lock;
    std::map<std::string, Entry> entries;  // guarded by lock

    void Answered(const std::string& key, const std::shared_ptr<AskedQuestion>& question,
                  std::shared_ptr<const void> answer) {
        ScopedLock hold(lock);
        Entry& entry = entries[key];
        // A null answer leaves the last answer in place, yet still finishes the question.
        if (answer) entry.last = answer;
        question->answer = std::move(answer);
        question->finished = true;
        // Unsigned subtraction stays correct across the tick count's wrap. Asked at 1000 and
        // answered at 1500 with promptMs 400 marks the key slow; a prompt answer clears the mark.
        entry.slow = GetTickCount() - question->asked > promptMs;
        // Counted as late only when no caller is waiting at this moment.
        if (entry.waiting == 0) ++entry.lateAnswers;
        // Cleared only while the slot still names this question, so the next ask starts a new one.
        if (entry.outstanding == question) entry.outstanding.reset();
        // Signalled after the state is complete under the lock, so a woken waiter that takes the
        // lock sees `finished` set.
        SetEvent(question->done.get());
    }
};

LegacySlowQuestions::LegacySlowQuestions(DWORD promptMs)
    : board_(std::make_shared<Board>(promptMs)) {}

LegacySlowQuestions::~LegacySlowQuestions() = default;

std::vector<LegacySlowQuestions::Erased> LegacySlowQuestions::AskErased(
    std::vector<ErasedQuestion> questions, const Patience& patience) {
    struct Pending {
        std::shared_ptr<AskedQuestion> question;
        bool wait = false;
        WaitEnd waited = WaitEnd::Signalled;
    };
    std::vector<Pending> pending(questions.size());
    for (std::size_t i = 0; i < questions.size(); ++i) {
        ErasedQuestion& asked = questions[i];
        bool asking = false;
        {
            ScopedLock hold(board_->lock);
            Entry& entry = board_->entries[asked.key];
            // Duplicate keys within one call share the first one's question.
            pending[i].question = entry.outstanding;
            // Once the dock has finalized the plug-in nothing new is asked.
            if (!pending[i].question && !PluginClosed()) {
                pending[i].question = std::make_shared<AskedQuestion>();
                entry.outstanding = pending[i].question;
                asking = true;
            }
            // A slow key, or zero patience, takes the last answer without waiting, even when a
            // question was just started above.
            pending[i].wait = pending[i].question && !entry.slow && patience.milliseconds > 0;
            // Counted before the worker can answer, so an answer that comes while this caller
            // waits is not counted as late.
            if (pending[i].wait) ++entry.waiting;
        }
        if (!asking) continue;
        const std::shared_ptr<AskedQuestion>& question = pending[i].question;
        try {
            if (!question->done) throw Exception("Unable to create an event.");
            Workers().Run(WorkerKey::Drive(asked.worker),
                          [board = board_, key = asked.key, question, ask = std::move(asked.ask)] {
                              std::shared_ptr<const void> answer;
                              try {
                                  answer = ask();
                              } catch (...) {
                                  // An answer of none: the key keeps what it had.
                              }
                              board->Answered(key, question, std::move(answer));
                          });
        } catch (...) {
            // Finishing with no answer clears the outstanding slot, so the next ask tries again.
            board_->Answered(asked.key, question, nullptr);  // no thread to ask on
        }
    }
    const DWORD start = GetTickCount();
    for (Pending& p : pending) {
        if (!p.wait || !p.question->done) continue;
        const DWORD elapsed = GetTickCount() - start;
        // All waits share one deadline from `start`: with 400 ms of patience, a first wait of 300
        // ms leaves 100 for the next one and 0 after that.
        const DWORD left = elapsed >= patience.milliseconds ? 0 : patience.milliseconds - elapsed;
        p.waited = WaitDispatchingSent(p.question->done.get(), left, patience.cancel);
    }
    std::vector<Erased> answers;
    ScopedLock hold(board_->lock);
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const Pending& p = pending[i];
        Entry& entry = board_->entries[questions[i].key];
        if (p.wait) --entry.waiting;
        // Finished, even if only after the wait ended: the result is fresh, with the last answer
        // standing in for a null one.
        if (p.question && p.question->finished) {
            answers.push_back({p.question->answer ? p.question->answer : entry.last, true});
            continue;
        }
        // Given up on: the key is not waited for again until it answers promptly.
        if (p.waited == WaitEnd::TimedOut) entry.slow = true;
        answers.push_back({entry.last, false});
    }
    return answers;
}

LegacySlowQuestions::Erased LegacySlowQuestions::WaitErased(const std::string& key,
                                                            const Patience& patience) {
    std::shared_ptr<AskedQuestion> question;
    {
        ScopedLock hold(board_->lock);
        Entry& entry = board_->entries[key];
        question = entry.outstanding;
        if (!question) return {entry.last, false};
        ++entry.waiting;
    }
    // Waits even when the key is slow; the result depends on `finished`, not on how the wait
    // ended.
    if (question->done)
        WaitDispatchingSent(question->done.get(), patience.milliseconds, patience.cancel);
    ScopedLock hold(board_->lock);
    Entry& entry = board_->entries[key];
    --entry.waiting;
    if (question->finished) return {question->answer ? question->answer : entry.last, true};
    return {entry.last, false};
}

std::shared_ptr<const void> LegacySlowQuestions::LastErased(const std::string& key) const {
    ScopedLock hold(board_->lock);
    const auto found = board_->entries.find(key);
    return found == board_->entries.end() ? nullptr : found->second.last;
}

std::uint32_t LegacySlowQuestions::LateAnswers(const std::string& key) const {
    ScopedLock hold(board_->lock);
    const auto found = board_->entries.find(key);
    return found == board_->entries.end() ? 0 : found->second.lateAnswers;
}

}  // namespace spacegauge
