#pragma once
// Questions that take as long as a drive takes to answer: a mapped share whose server is gone
// takes half a minute to fail, a disc spins up for seconds, a busy NAS answers in a second.
// Each question runs on the worker of the drive it touches; a caller waits for its answer
// within its Deadline and otherwise takes the last answer kept for the same key.
//
// A key holds everything its question asks (the volume, the file and its stamp, the size, as
// the kind needs), and answers are kept per key: an answer can only ever be taken for the very
// question it answers, so no caller checks an answer again or asks twice. A key has at most one
// question outstanding, however often it is asked. A drive that is slow (background_worker.h) is
// not waited for: callers take its last answers at once, and each that finds no question of its
// key outstanding asks anew in the background; once the drive does a job within the prompt
// bound again, it is waited for again.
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

template <typename Answer>
struct Asked {
    std::shared_ptr<const Answer> answer;  // none when the key has never answered
    bool fresh = false;                    // answered within the wait, rather than kept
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
    // weigh in all (0: no bound); those asked longest ago going first.
    SlowQuestions(BackgroundWorkers& workers, Where where, Work work, std::size_t keep = 0,
                  Weigh weigh = nullptr, std::size_t budget = 0)
        : board_(std::make_shared<Board>(workers, std::move(where), std::move(work), keep,
                                         std::move(weigh), budget)) {}

    // For work that answers on the worker itself.
    static Work Answering(std::function<Answer(const Key&, std::shared_ptr<const Answer>)> ask) {
        return [ask = std::move(ask)](const Key& key, std::shared_ptr<const Answer> last,
                                      Reply reply) { reply(ask(key, std::move(last))); };
    }

    // Asks the question of `key` on its worker, unless one is outstanding, and waits for it
    // within the deadline, unless the key's drive is slow. Nothing escapes the work.
    Asked<Answer> Ask(const Key& key, const Deadline& deadline) {
        return AskAll({key}, deadline).front();
    }

    // Asks every question at once, then waits for them within the one deadline.
    std::vector<Asked<Answer>> AskAll(const std::vector<Key>& keys, const Deadline& deadline) {
        return Await(Begin(keys), deadline);
    }

    // Questions asked and not yet waited for.
    class Asking {
        friend class SlowQuestions;
        std::vector<Key> keys;
        std::vector<WorkerKey> where;
        std::vector<std::shared_ptr<Pending>> pending;
    };

    // The first half of AskAll: asks every question at once and returns, so that a caller can
    // set several drives to work before it waits for any of them.
    Asking Begin(const std::vector<Key>& keys) {
        Asking questions;
        questions.keys = keys;
        std::vector<std::shared_ptr<Pending>>& pending = questions.pending;
        std::vector<WorkerKey>& where = questions.where;
        pending.resize(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            where.push_back(board_->where(keys[i]));
            bool asking = false;
            {
                ScopedLock hold(board_->lock);
                Entry& entry = board_->entries[keys[i]];
                entry.asked = ++board_->asks;
                pending[i] = entry.outstanding;
                // Once the dock has finalized the plug-in nothing new is asked.
                if (!pending[i] && !PluginClosed()) {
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
            if (!pending[i] || !pending[i]->done || board_->workers.Slow(where[i])) continue;
            const DWORD left = deadline.Left();
            if (left == 0) break;
            WaitDispatchingSent(pending[i]->done.get(), left, deadline.Cancel());
        }
        std::vector<Asked<Answer>> asked;
        ScopedLock hold(board_->lock);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const Entry& entry = board_->entries[keys[i]];
            if (pending[i] && pending[i]->finished)
                asked.push_back({pending[i]->answer ? pending[i]->answer : entry.last, true});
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
        Board(BackgroundWorkers& w, Where wh, Work wo, std::size_t k, Weigh we, std::size_t b)
            : workers(w),
              where(std::move(wh)),
              work(std::move(wo)),
              keep(k),
              weigh(std::move(we)),
              budget(b) {}
        BackgroundWorkers& workers;
        const Where where;
        const Work work;
        const std::size_t keep;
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
                Entry& entry = entries[key];
                if (answer && answer != entry.last) {
                    weight -= entry.weight;
                    entry.weight = weigh ? weigh(*answer) : 0;
                    weight += entry.weight;
                    entry.last = answer;
                }
                pending->answer = std::move(answer);
                pending->finished = true;
                if (entry.outstanding == pending) {
                    entry.outstanding.reset();
                    watchers = std::move(entry.watchers);
                    entry.watchers.clear();
                }
                shown = entry.last;
                if (pending->done) SetEvent(pending->done.get());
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

    void Start(const Key& key, const WorkerKey& where, const std::shared_ptr<Pending>& pending) {
        try {
            if (!pending->done) throw Exception("Unable to create an event.");
            board_->workers.Run(where, [board = board_, key, pending] {
                Reply reply(board, key, pending);
                std::shared_ptr<const Answer> last;
                {
                    ScopedLock hold(board->lock);
                    last = board->entries[key].last;
                }
                board->work(key, std::move(last), std::move(reply));
            });
        } catch (...) {
            board_->Answered(key, pending, nullptr);  // no thread to ask on
        }
    }

    // Shared with the workers, which may still be asking when the owner goes.
    std::shared_ptr<Board> board_;
};

}  // namespace spacegauge
