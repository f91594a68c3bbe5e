#pragma once
// Questions that take as long as a drive takes to answer: a mapped share whose server is gone
// takes half a minute to fail, a disc spins up for seconds, a busy NAS answers in a second.
// Each question runs on the worker of the drive it touches; a caller waits for its answer
// within its Deadline and otherwise takes the last answer kept for the same key.
//
// A key holds everything its question asks (the volume, the file and its stamp, the size, as
// the kind needs), and answers are kept per key: an answer can only ever be taken for the very
// question it answers, so no caller checks an answer again or asks twice. A key has at most one
// question outstanding, however often it is asked.
//
// The rules of slow answers, in one place:
//  - What a caller may wait for: its own key's question, within the one Deadline of its call
//    (a draw hands the same one to its figures and its pictures). It does not wait at all when
//    the key's drive is slow (its last question took longer than the prompt bound, or the one
//    it works on now does), nor for a question that a caller has already waited for in vain
//    (one queued behind a launch, say): nothing waits again on what has already answered late.
//  - Who asks a drive, and when: a caller that finds no question of its key outstanding asks
//    anew, on the drive's worker (background_worker.h), whether it then waits or not; nobody
//    asks twice at once. Only those questions judge the drive: once one is answered within the
//    prompt bound, the drive is waited for again.
//  - What a late answer may cause: it becomes the key's last answer, which later callers take,
//    and goes to the watchers of its question (WhenAnswered). A caller decides by those alone
//    whether a redraw is due; an answer never finds the caller who stopped waiting for it.
//  - What counts as an answer: only a reply the work gave. A reply dropped unanswered (no thread
//    could take the job, the work threw, the session it was asked in ended) answers none: its
//    waiters take the last answer, as they would a late one, and are told it is not fresh.
//  - What ends with a session: a question whose job has not started when its session ends is
//    dropped (plugin_lifetime.h); once the plug-in is closed, or a caller's wait is cancelled,
//    nothing new is asked.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "win32/background_worker.h"
#include "win32/deadline.h"
#include "win32/exception.h"
#include "win32/message_wait.h"
#include "win32/plugin_lifetime.h"
#include "win32/scoped_handles.h"

namespace spacegauge {

// Where a question about a file or a drive runs: on the worker of the drive or share the path
// in the key's `path` member is on (WorkerKey::OfPath). Every registry of such questions takes
// it, so that all work on one drive goes to that drive's one worker.
template <typename Key, typename Path>
std::function<WorkerKey(const Key&)> WorkerOfPathIn(Path Key::*path) {
    return [path](const Key& key) { return WorkerKey::OfPath(key.*path); };
}

template <typename Answer>
struct Asked {
    std::shared_ptr<const Answer> answer;  // none when the key has never answered
    bool fresh = false;  // answered within the wait by its own question, rather than kept
};

template <typename Key, typename Answer>
class SlowQuestions {
    struct Pending;
    struct Board;

  public:
    // Hands one question's answer over, from whichever thread works it out last; a reply
    // dropped unanswered answers none (the key keeps its last answer).
    class Reply {
      public:
        Reply(Reply&&) noexcept = default;
        Reply& operator=(Reply&&) noexcept = default;
        ~Reply() {
            if (pending_) Send(nullptr);
        }
        void operator()(Answer answer) { Send(std::make_shared<const Answer>(std::move(answer))); }
        // An answer kept before, handed out again as the same object.
        void operator()(std::shared_ptr<const Answer> answer) { Send(std::move(answer)); }

      private:
        friend class SlowQuestions;
        Reply(std::shared_ptr<typename SlowQuestions::Board> board, Key key,
              std::shared_ptr<Pending> pending)
            : board_(std::move(board)), key_(std::move(key)), pending_(std::move(pending)) {}
        void Send(std::shared_ptr<const Answer> answer) {
            if (!pending_) return;
            auto pending = std::move(pending_);
            pending_.reset();
            board_->Answered(key_, pending, std::move(answer));
        }
        std::shared_ptr<typename SlowQuestions::Board> board_;
        Key key_;
        std::shared_ptr<Pending> pending_;
    };

    // Runs on the key's worker: works out the answer and hands it to the reply (there or from a
    // job of its own on another worker). `last` is the key's last answer, for what has not
    // changed.
    using Work = std::function<void(const Key& key, std::shared_ptr<const Answer> last, Reply)>;
    using Where = std::function<WorkerKey(const Key&)>;
    using Watcher = std::function<void(const std::shared_ptr<const Answer>&)>;

    // What an answer weighs against the budget, in bytes.
    using Weigh = std::function<std::size_t(const Answer&)>;

    // `keep`: how many keys keep their answers (0: all); `budget`: how many bytes their answers
    // weigh in all (0: no bound); those asked longest ago going first. `kind`: whether the time
    // of the work tells how promptly the drive answers.
    SlowQuestions(BackgroundWorkers& workers, Where where, Work work, std::size_t keep = 0,
                  JobKind kind = JobKind::Question, Weigh weigh = nullptr, std::size_t budget = 0)
        : board_(std::make_shared<Board>(workers, std::move(where), std::move(work), keep, kind,
                                         std::move(weigh), budget)) {}

    // For work that answers on the worker itself.
    static Work Answering(std::function<Answer(const Key&, std::shared_ptr<const Answer>)> ask) {
        return [ask = std::move(ask)](const Key& key, std::shared_ptr<const Answer> last,
                                      Reply reply) { reply(ask(key, std::move(last))); };
    }

    // Asks the question of `key` on its worker, unless one is outstanding, and waits for it
    // within the deadline, unless it is not worth waiting for (above). Nothing escapes the work.
    Asked<Answer> Ask(const Key& key, const Deadline& deadline) {
        return AskAll({key}, deadline).front();
    }

    // Asks every question at once, then waits for them within the one deadline.
    std::vector<Asked<Answer>> AskAll(const std::vector<Key>& keys, const Deadline& deadline) {
        return Await(Begin(keys, deadline.Cancel()), deadline);
    }

    // Questions asked and not yet waited for.
    class Asking {
        friend class SlowQuestions;
        std::vector<Key> keys;
        std::vector<WorkerKey> where;
        std::vector<std::shared_ptr<Pending>> pending;
    };

    // The first half of AskAll: asks every question at once and returns, so that a caller can
    // set several drives to work before it waits for any of them. `cancel`, when signalled
    // already, asks nothing new.
    Asking Begin(const std::vector<Key>& keys, HANDLE cancel = nullptr) {
        Asking questions;
        questions.keys = keys;
        std::vector<std::shared_ptr<Pending>>& pending = questions.pending;
        std::vector<WorkerKey>& where = questions.where;
        pending.resize(keys.size());
        const bool cancelled = cancel && WaitForSingleObject(cancel, 0) == WAIT_OBJECT_0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            where.push_back(board_->where(keys[i]));
            bool asking = false;
            {
                ScopedLock hold(board_->lock);
                Entry& entry = board_->entries[keys[i]];
                entry.asked = ++board_->asks;
                pending[i] = entry.outstanding;
                // Once the dock has finalized the plug-in nothing new is asked.
                if (!pending[i] && !PluginClosed() && !cancelled) {
                    pending[i] = std::make_shared<Pending>();
                    entry.outstanding = pending[i];
                    asking = true;
                }
            }
            if (asking) Start(keys[i], where[i], pending[i]);
        }
        board_->Forget(keys);
        return questions;
    }

    // The second half of AskAll: waits for what Begin asked within the deadline.
    std::vector<Asked<Answer>> Await(const Asking& asking, const Deadline& deadline) {
        const std::vector<Key>& keys = asking.keys;
        const std::vector<std::shared_ptr<Pending>>& pending = asking.pending;
        const std::vector<WorkerKey>& where = asking.where;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!pending[i] || !pending[i]->done || !WorthWaiting(*pending[i], where[i])) continue;
            const DWORD left = deadline.Left();
            if (left == 0) break;
            if (WaitDispatchingSent(pending[i]->done.get(), left, deadline.Cancel()) ==
                WaitEnd::TimedOut) {
                ScopedLock hold(board_->lock);
                pending[i]->late = true;
            }
        }
        std::vector<Asked<Answer>> asked;
        ScopedLock hold(board_->lock);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const Entry& entry = board_->entries[keys[i]];
            if (pending[i] && pending[i]->finished && pending[i]->answer)
                asked.push_back({pending[i]->answer, true});
            else
                asked.push_back({entry.last, false});
        }
        return asked;
    }

    // The key's last answer, without asking; none when it has never answered.
    std::shared_ptr<const Answer> Last(const Key& key) const {
        ScopedLock hold(board_->lock);
        const auto found = board_->entries.find(key);
        return found == board_->entries.end() ? nullptr : found->second.last;
    }

    // Calls `watcher` with the answer of the key's outstanding question once it comes in, on
    // the thread that brings it; at once, with the last answer, when none is outstanding. A
    // watcher given with the `slot` of one still waiting takes its place: a caller that asks
    // again and again while a drive stays stalled keeps one watcher, not one for every time.
    void WhenAnswered(const Key& key, Watcher watcher, const void* slot = nullptr) {
        std::shared_ptr<const Answer> last;
        {
            ScopedLock hold(board_->lock);
            Entry& entry = board_->entries[key];
            if (entry.outstanding) {
                for (auto& [waiting, earlier] : entry.watchers) {
                    if (slot && waiting == slot) {
                        earlier = std::move(watcher);
                        return;
                    }
                }
                entry.watchers.emplace_back(slot, std::move(watcher));
                return;
            }
            last = entry.last;
        }
        watcher(last);
    }

  private:
    struct Pending {
        ScopedHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        bool late = false;                     // a wait for it ran out; guarded by the lock
        std::shared_ptr<const Answer> answer;  // guarded by the board's lock
        bool finished = false;                 // guarded by the board's lock
    };
    struct Entry {
        std::shared_ptr<Pending> outstanding;
        std::shared_ptr<const Answer> last;                     // the latest answer
        std::vector<std::pair<const void*, Watcher>> watchers;  // for `outstanding`, by slot
        std::uint64_t asked = 0;  // when it was asked last, in asks of the board
        std::size_t weight = 0;   // of `last`
    };
    struct Board {
        Board(BackgroundWorkers& w, Where wh, Work wo, std::size_t k, JobKind jk, Weigh we,
              std::size_t b)
            : workers(w),
              where(std::move(wh)),
              work(std::move(wo)),
              keep(k),
              kind(jk),
              weigh(std::move(we)),
              budget(b) {}
        BackgroundWorkers& workers;
        const Where where;
        const Work work;
        const std::size_t keep;
        const JobKind kind;
        const Weigh weigh;
        const std::size_t budget;
        mutable CriticalSection lock;
        std::map<Key, Entry> entries;  // guarded by lock
        std::uint64_t asks = 0;        // guarded by lock
        std::size_t weight = 0;        // of every entry's last answer; guarded by lock

        bool Over() const { return (keep && entries.size() > keep) || (budget && weight > budget); }

        // Past `keep` keys or `budget` bytes, those asked longest ago go, but never one with a
        // question out or one just asked.
        void Forget(const std::vector<Key>& asked) {
            ScopedLock hold(lock);
            while (Over()) {
                auto oldest = entries.end();
                for (auto it = entries.begin(); it != entries.end(); ++it) {
                    if (it->second.outstanding || !it->second.watchers.empty()) continue;
                    if (std::find(asked.begin(), asked.end(), it->first) != asked.end()) continue;
                    if (oldest == entries.end() || it->second.asked < oldest->second.asked)
                        oldest = it;
                }
                if (oldest == entries.end()) return;
                weight -= oldest->second.weight;
                entries.erase(oldest);
            }
        }

        void Answered(const Key& key, const std::shared_ptr<Pending>& pending,
                      std::shared_ptr<const Answer> answer) {
            std::vector<std::pair<const void*, Watcher>> watchers;
            std::shared_ptr<const Answer> shown;
            {
                ScopedLock hold(lock);
                pending->answer = answer;
                pending->finished = true;
                if (pending->done) SetEvent(pending->done.get());
                // A key forgotten meanwhile keeps nothing: only one with no question out is.
                const auto found = entries.find(key);
                if (found == entries.end()) return;
                Entry& entry = found->second;
                if (answer && answer != entry.last) {
                    weight -= entry.weight;
                    entry.weight = weigh ? weigh(*answer) : 0;
                    weight += entry.weight;
                    entry.last = std::move(answer);
                }
                if (entry.outstanding == pending) {
                    entry.outstanding.reset();
                    watchers = std::move(entry.watchers);
                    entry.watchers.clear();
                }
                shown = entry.last;
            }
            // An answer may weigh more than the one it replaces.
            Forget({key});
            for (auto& [slot, watcher] : watchers) {
                try {
                    watcher(shown);
                } catch (...) {
                    // A watcher reports through what it shares, never by unwinding.
                }
            }
        }
    };

    bool WorthWaiting(const Pending& pending, const WorkerKey& where) const {
        if (board_->workers.Slow(where)) return false;
        ScopedLock hold(board_->lock);
        return !pending.late;
    }

    void Start(const Key& key, const WorkerKey& where, const std::shared_ptr<Pending>& pending) {
        // Made before the job, so that a job dropped unstarted, or one no thread could take,
        // lets go of its reply, which then answers none.
        auto reply = std::make_shared<Reply>(Reply(board_, key, pending));
        try {
            if (!pending->done) throw Exception("Unable to create an event.");
            board_->workers.Run(
                where,
                [board = board_, key, reply] {
                    std::shared_ptr<const Answer> last;
                    {
                        ScopedLock hold(board->lock);
                        const auto found = board->entries.find(key);
                        if (found != board->entries.end()) last = found->second.last;
                    }
                    board->work(key, std::move(last), std::move(*reply));
                },
                board_->kind);
        } catch (...) {
            // No thread to ask on: the reply goes with the job.
        }
    }

    // Shared with the workers, which may still be asking when the owner goes.
    std::shared_ptr<Board> board_;
};

}  // namespace spacegauge
