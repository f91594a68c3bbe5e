#pragma once
// The untyped form of win32/slow_questions.h, left to the pictures until they move over.
// Questions that take as long as a drive takes to answer: a mapped share whose server is gone
// takes half a minute to fail, a disc spins up for seconds, a busy NAS answers in a second.
// Each question runs on a background worker; the caller waits for its answer only so long and
// otherwise takes the last answer kept for the same key. A key has at most one question
// outstanding, however often it is asked. A key that has answered late is not waited for again
// until it answers promptly: callers take its last answer at once, and each of them that finds
// no question outstanding asks anew in the background.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace spacegauge {

// How long a caller on the dock's thread waits for an answer before it goes on without it.
constexpr DWORD kAnswerWaitMs = 400;

struct Patience {
    DWORD milliseconds = kAnswerWaitMs;
    HANDLE cancel = nullptr;  // when signalled, stop waiting at once
};

template <typename Answer>
struct Question {
    std::string key;
    std::string worker;  // the background worker that asks it
    std::function<Answer()> ask;
};

template <typename Answer>
struct LegacyAsked {
    std::shared_ptr<const Answer> answer;  // none when the key has never answered
    bool fresh = false;                    // answered within the wait, rather than kept
};

class LegacySlowQuestions {
  public:
    // An answer that takes longer than `promptMs` from its question's start counts as late.
    explicit LegacySlowQuestions(DWORD promptMs = kAnswerWaitMs);
    ~LegacySlowQuestions();
    LegacySlowQuestions(const LegacySlowQuestions&) = delete;
    LegacySlowQuestions& operator=(const LegacySlowQuestions&) = delete;

    // Asks the question on its worker, unless one for its key is outstanding, and waits for
    // that one as the patience and the key's promptness allow. Nothing escapes `ask`; an answer
    // of none (an `ask` that threw, no thread to ask on) keeps the last answer.
    template <typename Answer>
    LegacyAsked<Answer> Ask(Question<Answer> question, const Patience& patience) {
        std::vector<Question<Answer>> one;
        one.push_back(std::move(question));
        return AskAll(std::move(one), patience).front();
    }

    // Asks every question at once and waits for the answers together, within one patience.
    template <typename Answer>
    std::vector<LegacyAsked<Answer>> AskAll(std::vector<Question<Answer>> questions,
                                            const Patience& patience) {
        std::vector<ErasedQuestion> erased;
        for (Question<Answer>& q : questions) {
            erased.push_back({std::move(q.key), std::move(q.worker),
                              [ask = std::move(q.ask)]() -> std::shared_ptr<const void> {
                                  return std::make_shared<const Answer>(ask());
                              }});
        }
        std::vector<LegacyAsked<Answer>> asked;
        for (const Erased& answer : AskErased(std::move(erased), patience))
            asked.push_back({std::static_pointer_cast<const Answer>(answer.answer), answer.fresh});
        return asked;
    }

    // Waits for the question of `key` that is outstanding, if any, whether or not the key has
    // answered late before: for a caller that knows the answer is only being worked out now.
    template <typename Answer>
    LegacyAsked<Answer> WaitFor(const std::string& key, const Patience& patience) {
        const Erased waited = WaitErased(key, patience);
        return {std::static_pointer_cast<const Answer>(waited.answer), waited.fresh};
    }

    // The key's last answer, without asking; none when it has never answered.
    template <typename Answer>
    std::shared_ptr<const Answer> Last(const std::string& key) const {
        return std::static_pointer_cast<const Answer>(LastErased(key));
    }

    // How many answers of the key came in while nobody waited for them: a count that grows
    // tells that something shown from an earlier answer may be out of date.
    std::uint32_t LateAnswers(const std::string& key) const;

  private:
    struct ErasedQuestion {
        std::string key;
        std::string worker;
        std::function<std::shared_ptr<const void>()> ask;
    };
    struct Erased {
        std::shared_ptr<const void> answer;
        bool fresh = false;
    };
    std::vector<Erased> AskErased(std::vector<ErasedQuestion> questions, const Patience& patience);
    Erased WaitErased(const std::string& key, const Patience& patience);
    std::shared_ptr<const void> LastErased(const std::string& key) const;

    struct Board;
    // Shared with the workers, which may still be asking when the owner goes.
    std::shared_ptr<Board> board_;
};

}  // namespace spacegauge
