// The rules of the worker layer, with questions the test controls: each drive's question runs
// its job only when the test lets it. Whether a caller waited is told by a probe: the job sends
// a message to the caller's window before it answers, and only a caller that waits dispatches
// it in time. No test here measures time.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "win32/background_worker.h"
#include "win32/plugin_lifetime.h"
#include "win32/scoped_handles.h"
#include "win32/slow_questions.h"

namespace spacegauge {
namespace {

// Longer than any wait a test means to be cut short, so that a wait that happens shows.
constexpr DWORD kLongMs = 30000;
// A job under this is prompt: a job the test lets through at once stays far below it.
constexpr DWORD kTestPromptMs = 300;

// What a question asks: a file on a drive at a size, as a picture question would.
struct TestKey {
    std::string root;  // the drive
    std::string path;
    int size = 0;
    auto operator<=>(const TestKey&) const = default;
};

struct TestAnswer {
    std::string path;
    int size = 0;
    int serial = 0;  // which job made it
};

// An event the test sets and resets.
class Gate {
  public:
    void Open() { SetEvent(event_.get()); }
    void Close() { ResetEvent(event_.get()); }
    bool Pass() const { return WaitForSingleObject(event_.get(), kLongMs) == WAIT_OBJECT_0; }

  private:
    ScopedHandle event_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// A window of the test's thread that the jobs send to: a caller that waits dispatches the
// message during its wait; one that does not, only when the test pumps afterwards.
class Probe {
  public:
    Probe() {
        window_ = CreateWindowExW(0, L"STATIC", L"probe", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    }
    ~Probe() { DestroyWindow(window_); }
    // From a job: returns once the test's thread has dispatched it.
    void Send() const { SendMessageW(window_, WM_NULL, 0, 0); }
    // Dispatches what jobs sent meanwhile.
    void Pump() const {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    bool ready() const { return window_ != nullptr; }

  private:
    HWND window_ = nullptr;
};

using TestQuestions = SlowQuestions<TestKey, TestAnswer>;

class SlowQuestionsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(probe_.ready()); }
    void TearDown() override {
        // Nothing may be left waiting on a gate or the probe when the test's objects go.
        gate_.Open();
        probing_ = false;
        for (int i = 0; i < 1000 && workers_->Threads() > 0; ++i) {
            probe_.Pump();
            Sleep(10);
        }
    }

    // Jobs wait for the gate, then (when probing) send to the probe, then answer.
    TestQuestions MakeQuestions(std::size_t keep = 0, JobKind kind = JobKind::Question) {
        return TestQuestions(
            *workers_, [](const TestKey& key) { return WorkerKey::OfPath(key.root); },
            TestQuestions::Answering(
                [this](const TestKey& key, const std::shared_ptr<const TestAnswer>&) {
                    const int serial = ++started_;
                    gate_.Pass();
                    if (probing_) probe_.Send();
                    return TestAnswer{key.path, key.size, serial};
                }),
            keep, kind);
    }

    // Lets more than the prompt bound pass, dispatching nothing meanwhile.
    static void OutlivePromptBound() {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start <= kTestPromptMs) Sleep(20);
    }

    // Until the condition holds; false after a long while.
    template <typename Condition>
    bool Await(Condition condition) {
        for (int i = 0; i < 3000; ++i) {
            if (condition()) return true;
            probe_.Pump();
            Sleep(10);
        }
        return false;
    }

    std::shared_ptr<BackgroundWorkers> workers_ =
        std::make_shared<BackgroundWorkers>(200, kTestPromptMs);
    Gate gate_;
    Probe probe_;
    std::atomic<int> started_{0};
    std::atomic<bool> probing_{false};
};

const TestKey kIcon{"s:", "s:\\icon.png", 64};

TEST_F(SlowQuestionsTest, AKeyHasOneQuestionOutstandingHoweverOftenItIsAsked) {
    TestQuestions questions = MakeQuestions();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(questions.Ask(kIcon, Deadline::Passed()).fresh) << "the gate is shut";
    ASSERT_TRUE(Await([&] { return started_ == 1; }));
    gate_.Open();
    ASSERT_TRUE(Await([&] { return questions.Last(kIcon) != nullptr; }));
    EXPECT_EQ(started_, 1) << "five asks, one question";
    EXPECT_EQ(questions.Last(kIcon)->serial, 1);
    // Answered: the next ask is a question of its own.
    const Asked<TestAnswer> again = questions.Ask(kIcon, Deadline(kLongMs));
    EXPECT_TRUE(again.fresh);
    EXPECT_EQ(again.answer->serial, 2);
}

TEST_F(SlowQuestionsTest, AnAnswerIsOnlyEverTakenForTheQuestionItsKeyAsked) {
    TestQuestions questions = MakeQuestions();
    const TestKey larger{kIcon.root, kIcon.path, 128};
    const TestKey other{kIcon.root, "s:\\other.png", 64};
    gate_.Open();
    for (const TestKey& key : {kIcon, larger, other}) {
        const Asked<TestAnswer> asked = questions.Ask(key, Deadline(kLongMs));
        ASSERT_TRUE(asked.fresh);
        EXPECT_EQ(asked.answer->path, key.path);
        EXPECT_EQ(asked.answer->size, key.size);
    }
    // An answer that comes in after its caller gave up is kept for its key alone, and handed
    // out as kept, never as the answer to a later question.
    gate_.Close();
    const TestKey late{kIcon.root, kIcon.path, 256};
    EXPECT_FALSE(questions.Ask(late, Deadline::Passed()).fresh);
    gate_.Open();
    ASSERT_TRUE(Await([&] { return questions.Last(late) != nullptr; }));
    gate_.Close();
    const Asked<TestAnswer> kept = questions.Ask(late, Deadline::Passed());
    EXPECT_FALSE(kept.fresh);
    ASSERT_TRUE(kept.answer);
    EXPECT_EQ(kept.answer->size, 256);
    EXPECT_EQ(questions.Last(kIcon)->size, 64) << "another size's answer is not this one's";
}

TEST_F(SlowQuestionsTest, EverythingOneCallWaitsForSharesItsOneDeadline) {
    TestQuestions questions = MakeQuestions();
    probing_ = true;
    // The figures of a drive that does not answer use up the whole deadline...
    const Deadline deadline(kTestPromptMs / 2);
    EXPECT_FALSE(questions.Ask({"s:", "s:\\", 0}, deadline).fresh);
    EXPECT_EQ(deadline.Left(), 0u);
    // ... so the icon on another drive, whose job answers as soon as a waiting caller serves
    // the probe, is not waited for at all.
    gate_.Open();
    const TestKey icon{"t:", "t:\\icon.png", 64};
    EXPECT_FALSE(questions.Ask(icon, deadline).fresh) << "the call waited past its deadline";
    probe_.Pump();
    ASSERT_TRUE(Await([&] { return questions.Last(icon) != nullptr; }));
    // With a deadline of its own it would have been waited for.
    const Asked<TestAnswer> own = questions.Ask({"t:", "t:\\other.png", 64}, Deadline(kLongMs));
    EXPECT_TRUE(own.fresh);
}

TEST_F(SlowQuestionsTest, ADriveTurnsSlowWhenLateAndPromptAgainOnceItAnswersInTime) {
    TestQuestions questions = MakeQuestions();
    const WorkerKey drive = WorkerKey::OfPath(kIcon.root);
    // Prompt, or never seen: waited for. The job answers once the waiting caller serves the
    // probe.
    probing_ = true;
    gate_.Open();
    EXPECT_TRUE(questions.Ask(kIcon, Deadline(kLongMs)).fresh);
    EXPECT_FALSE(workers_->Slow(drive));

    // A job that runs past the prompt bound makes the drive slow while it runs ...
    gate_.Close();
    probing_ = false;
    const TestKey figures{kIcon.root, "s:\\", 0};
    EXPECT_FALSE(questions.Ask(figures, Deadline::Passed()).fresh);
    ASSERT_TRUE(Await([&] { return workers_->Slow(drive); }));
    // ... and after it: a slow drive is not waited for, a caller takes the last answer at once.
    probing_ = true;
    gate_.Open();
    ASSERT_TRUE(Await([&] { return questions.Last(figures) != nullptr; }));
    EXPECT_TRUE(workers_->Slow(drive)) << "its last job was late";
    const Asked<TestAnswer> kept = questions.Ask(kIcon, Deadline(kLongMs));
    EXPECT_FALSE(kept.fresh) << "a slow drive was waited for";
    ASSERT_TRUE(kept.answer);
    EXPECT_EQ(kept.answer->serial, 1) << "the last answer, at once";

    // The question it went on asking answers within the prompt bound once the probe is
    // served: the drive is prompt again, and waited for again.
    probe_.Pump();
    ASSERT_TRUE(Await([&] { return questions.Last(kIcon)->serial == 3; }));
    EXPECT_FALSE(workers_->Slow(drive));
    const Asked<TestAnswer> waited = questions.Ask(kIcon, Deadline(kLongMs));
    EXPECT_TRUE(waited.fresh) << "a prompt drive was not waited for";
    EXPECT_EQ(waited.answer->serial, 4);
}

TEST_F(SlowQuestionsTest, AStalledDriveHoldsOneThreadAndHoldsUpNoOtherWork) {
    TestQuestions figures = MakeQuestions();
    TestQuestions pictures = MakeQuestions();
    // Everything that touches the stalled drive queues on its one worker.
    figures.Ask({"s:", "s:\\", 0}, Deadline::Passed());
    pictures.Ask(kIcon, Deadline::Passed());
    workers_->Run(WorkerKey::OfPath("s:"), [] {});
    ASSERT_TRUE(Await([&] { return started_ == 1; }));
    EXPECT_EQ(workers_->Threads(), 1u);
    // Work for the processor and for another drive goes on meanwhile.
    const ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    workers_->Run(WorkerKey::Processor(), [&] { SetEvent(done.get()); });
    EXPECT_EQ(WaitForSingleObject(done.get(), kLongMs), WAIT_OBJECT_0);
    EXPECT_FALSE(workers_->Slow(WorkerKey::Processor())) << "the processor is never slow";
    EXPECT_EQ(started_, 1) << "the second question waits behind the first on its drive";
}

TEST_F(SlowQuestionsTest, PastItsBoundTheKeysAskedLongestAgoAreForgotten) {
    TestQuestions questions = MakeQuestions(2);
    gate_.Open();
    const TestKey first{"s:", "s:\\1.png", 64}, second{"s:", "s:\\2.png", 64},
        third{"s:", "s:\\3.png", 64};
    for (const TestKey& key : {first, second, first, third})
        ASSERT_TRUE(questions.Ask(key, Deadline(kLongMs)).fresh);
    EXPECT_TRUE(questions.Last(first)) << "asked again since";
    EXPECT_FALSE(questions.Last(second)) << "asked longest ago";
    EXPECT_TRUE(questions.Last(third));
    // A key with a question out is kept whatever the bound, even once it is the one asked
    // longest ago: asked again meanwhile, it still has its one question.
    gate_.Close();
    const int before = started_;
    questions.Ask(second, Deadline::Passed());
    for (const char* path : {"s:\\4.png", "s:\\5.png", "s:\\6.png"})
        questions.Ask({"s:", path, 64}, Deadline::Passed());
    questions.Ask(second, Deadline::Passed());
    // One worker answers in turn: once the last one asked has answered, all before it have.
    const TestKey last{"s:", "s:\\7.png", 64};
    questions.Ask(last, Deadline::Passed());
    gate_.Open();
    ASSERT_TRUE(Await([&] { return questions.Last(last) != nullptr; }));
    EXPECT_EQ(started_, before + 5) << "a key with its question out was forgotten and asked twice";
}

TEST_F(SlowQuestionsTest, AWatcherHearsTheAnswerOfTheQuestionOutstanding) {
    TestQuestions questions = MakeQuestions();
    questions.Ask(kIcon, Deadline::Passed());
    std::atomic<int> heard{0};
    questions.WhenAnswered(kIcon, [&](const std::shared_ptr<const TestAnswer>& answer) {
        heard = answer ? answer->serial : -1;
    });
    EXPECT_EQ(heard, 0) << "nothing has come yet";
    gate_.Open();
    ASSERT_TRUE(Await([&] { return heard != 0; }));
    EXPECT_EQ(heard, 1);
}

TEST_F(SlowQuestionsTest, AWatcherOfTheSameSlotTakesTheEarlierOnesPlace) {
    TestQuestions questions = MakeQuestions();
    questions.Ask(kIcon, Deadline::Passed());
    const int slot = 0, other = 0;
    std::atomic<int> first{0}, second{0}, third{0};
    const auto hear = [](std::atomic<int>& heard) {
        return [&heard](const std::shared_ptr<const TestAnswer>& answer) {
            heard = answer ? answer->serial : -1;
        };
    };
    questions.WhenAnswered(kIcon, hear(first), &slot);
    questions.WhenAnswered(kIcon, hear(second), &slot);
    questions.WhenAnswered(kIcon, hear(third), &other);
    gate_.Open();
    // Watchers are called in the order they came, on one thread: once the last has been
    // heard, a first one still in the list would have been too.
    ASSERT_TRUE(Await([&] { return second != 0 && third != 0; }));
    EXPECT_EQ(second, 1);
    EXPECT_EQ(third, 1);
    EXPECT_EQ(first, 0) << "replaced by the later watcher of its slot";
}

TEST_F(SlowQuestionsTest, AReplyDroppedUnansweredIsNotFreshAndKeepsTheLastAnswer) {
    std::atomic<bool> drop{false};
    std::atomic<int> serial{0};
    TestQuestions questions(
        *workers_, [](const TestKey& key) { return WorkerKey::OfPath(key.root); },
        [&](const TestKey& key, std::shared_ptr<const TestAnswer>, TestQuestions::Reply reply) {
            if (drop) return;  // as when a decode throws, or its job never starts
            reply(TestAnswer{key.path, key.size, ++serial});
        });
    ASSERT_TRUE(questions.Ask(kIcon, Deadline(kLongMs)).fresh);
    drop = true;
    std::atomic<int> heard{0};
    const Asked<TestAnswer> dropped = questions.Ask(kIcon, Deadline(kLongMs));
    EXPECT_FALSE(dropped.fresh) << "no answer came, so none is fresh";
    ASSERT_TRUE(dropped.answer);
    EXPECT_EQ(dropped.answer->serial, 1) << "the last answer, as for a late one";
    // A watcher of a dropped question hears the last answer, as it would a late one.
    questions.WhenAnswered(kIcon, [&](const std::shared_ptr<const TestAnswer>& answer) {
        heard = answer ? answer->serial : -1;
    });
    EXPECT_EQ(heard, 1);
}

TEST_F(SlowQuestionsTest, AQuestionLateBehindOtherWorkIsNotWaitedForAgain) {
    TestQuestions questions = MakeQuestions();
    const WorkerKey drive = WorkerKey::OfPath(kIcon.root);
    // A launch on the drive that waits for the gate, then goes on until the test's thread
    // serves the probe: the figures asked meanwhile queue behind it.
    workers_->Run(drive, [this] {
        gate_.Pass();
        probe_.Send();
    });
    // A caller waits for them in vain ...
    EXPECT_FALSE(questions.Ask(kIcon, Deadline(kTestPromptMs / 2)).fresh);
    EXPECT_FALSE(workers_->Slow(drive)) << "a launch tells nothing of how the drive answers";
    // ... so the next does not wait again: were it to wait, it would serve the probe, and the
    // question would answer.
    gate_.Open();
    EXPECT_FALSE(questions.Ask(kIcon, Deadline(kLongMs)).fresh)
        << "a question already late was waited for again";
    probe_.Pump();
    ASSERT_TRUE(Await([&] { return questions.Last(kIcon) != nullptr; }));
    EXPECT_FALSE(workers_->Slow(drive)) << "the question itself answered promptly";
}

TEST_F(SlowQuestionsTest, WorkOfOtherKindsDoesNotJudgeTheDrive) {
    TestQuestions launches = MakeQuestions(0, JobKind::Other);
    const WorkerKey drive = WorkerKey::OfPath(kIcon.root);
    launches.Ask(kIcon, Deadline::Passed());
    ASSERT_TRUE(Await([&] { return started_ == 1; }));
    OutlivePromptBound();
    EXPECT_FALSE(workers_->Slow(drive)) << "while it runs";
    gate_.Open();
    ASSERT_TRUE(Await([&] { return launches.Last(kIcon) != nullptr; }));
    EXPECT_FALSE(workers_->Slow(drive)) << "after it";
}

TEST_F(SlowQuestionsTest, WhatAQuestionsJobDoesAfterTheAnswerDoesNotJudgeTheDrive) {
    const WorkerKey drive = WorkerKey::OfPath(kIcon.root);
    TestQuestions pictures(
        *workers_, [](const TestKey& key) { return WorkerKey::OfPath(key.root); },
        [&](const TestKey& key, std::shared_ptr<const TestAnswer>, TestQuestions::Reply reply) {
            // The stamp has come; the bytes of a large file take their time.
            workers_->QuestionAnswered(drive);
            ++started_;
            gate_.Pass();
            reply(TestAnswer{key.path, key.size, 1});
        });
    pictures.Ask(kIcon, Deadline::Passed());
    ASSERT_TRUE(Await([&] { return started_ == 1; }));
    OutlivePromptBound();
    EXPECT_FALSE(workers_->Slow(drive)) << "while it reads";
    gate_.Open();
    ASSERT_TRUE(Await([&] { return pictures.Last(kIcon) != nullptr; }));
    EXPECT_FALSE(workers_->Slow(drive)) << "after it";
}

// The session of the test's process is the plug-in's; each test below puts an open one back.
class SessionTest : public SlowQuestionsTest {
  protected:
    void TearDown() override {
        OpenPlugin();
        SlowQuestionsTest::TearDown();
    }
};

TEST_F(SessionTest, QueuedWorkOfAnEndedSessionIsDroppedAndItsWaitersHearNoAnswer) {
    OpenPlugin();
    TestQuestions questions = MakeQuestions();
    const TestKey queued{kIcon.root, "s:\\queued.png", 64};
    questions.Ask(kIcon, Deadline::Passed());
    ASSERT_TRUE(Await([&] { return started_ == 1; }));
    questions.Ask(queued, Deadline::Passed());
    std::atomic<int> heard{0};
    questions.WhenAnswered(queued, [&](const std::shared_ptr<const TestAnswer>& answer) {
        heard = answer ? answer->serial : -1;
    });
    // A second Q_Initialization: the session before ends, and what it queued goes at once.
    OpenPlugin();
    workers_->EndSessionWork(Deadline::Passed());
    EXPECT_EQ(heard, -1) << "the waiter heard \"no answer\" at once";
    gate_.Open();
    ASSERT_TRUE(Await([&] { return questions.Last(kIcon) != nullptr; }))
        << "a job already running ends as it would";
    EXPECT_EQ(started_, 1) << "the dropped job never started";
    EXPECT_FALSE(questions.Last(queued));
    // The new session asks afresh.
    EXPECT_TRUE(questions.Ask(queued, Deadline(kLongMs)).fresh);
}

TEST_F(SessionTest, OnceClosedNothingNewIsAskedOrQueued) {
    TestQuestions questions = MakeQuestions();
    gate_.Open();
    ClosePlugin();
    EXPECT_FALSE(questions.Ask(kIcon, Deadline(kLongMs)).answer);
    EXPECT_THROW(workers_->Run(WorkerKey::Processor(), [] {}), Cancelled);
    OpenPlugin();
    EXPECT_TRUE(questions.Ask(kIcon, Deadline(kLongMs)).fresh);
    EXPECT_EQ(started_, 1);
}

TEST_F(SlowQuestionsTest, AWaitCancelledBeforehandAsksNothing) {
    TestQuestions questions = MakeQuestions();
    gate_.Open();
    const ScopedHandle cancel(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    EXPECT_FALSE(questions.Ask(kIcon, Deadline(kLongMs, cancel.get())).answer);
    EXPECT_EQ(started_, 0) << "a refresh thread asked to end asks nothing more";
}

}  // namespace
}  // namespace spacegauge
