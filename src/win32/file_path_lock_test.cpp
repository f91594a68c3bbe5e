// One file's saves in turn across processes: the lock is the file's whatever name it is given,
// a wait for it is bounded and answers sent messages, and a holder that ended leaves it.
#include "win32/file_path_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "win32/message_wait.h"

namespace spacegauge {
namespace {

constexpr DWORD kLongMs = 30000;
constexpr wchar_t kKind[] = L"Spacegauge.test";

// A folder of the test's own in the temporary folder, emptied and removed afterwards.
class FilePathLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"spacegauge_lock_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        folder_ += L"\\";
    }
    void TearDown() override {
        for (const wchar_t* name : {L"one.ini", L"other.ini", L"link.ini"})
            DeleteFileW((folder_ + name).c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    std::wstring File(const wchar_t* name) const {
        const std::wstring path = folder_ + name;
        std::ofstream(path.c_str()) << "[S]\r\n";
        return path;
    }

    std::wstring folder_;
};

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) c = towupper(c);
    return text;
}

std::wstring ForwardSlashes(std::wstring text) {
    for (wchar_t& c : text) c = c == L'\\' ? L'/' : c;
    return text;
}

TEST_F(FilePathLockTest, EveryNameOfOneFileTakesTheSameTurnAndAnotherFileItsOwn) {
    const std::wstring one = File(L"one.ini"), other = File(L"other.ini");
    // A file of one name is known by its path, a file of several by its index.
    const std::wstring link = folder_ + L"link.ini";
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), other.c_str(), nullptr));
    const struct {
        std::wstring name, same;
    } cases[] = {
        {Upper(one), one}, {ForwardSlashes(one), one}, {folder_ + L".\\one.ini", one},
        {link, other},     {Upper(link), other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(FileKey(c.name), FileKey(c.same));
        EXPECT_EQ(FilePathLockName(kKind, c.name), FilePathLockName(kKind, c.same));
    }
    EXPECT_NE(FileKey(other), FileKey(one));
    EXPECT_NE(FilePathLockName(kKind, other), FilePathLockName(kKind, one));
    EXPECT_NE(FilePathLockName(L"Spacegauge.other", one), FilePathLockName(kKind, one))
        << "each kind of turn is its own";
    EXPECT_TRUE(FilePathLockName(kKind, one).starts_with(L"Local\\Spacegauge.test."));
}

// Another process's save holding the turn, played by a thread of its own until released.
class Holder {
  public:
    explicit Holder(const std::wstring& name) {
        thread_ = std::thread([this, name] {
            const ScopedHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
            const DWORD got = WaitForSingleObject(mutex.get(), kLongMs);
            if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) return;
            SetEvent(held_.get());
            WaitForSingleObject(release_.get(), INFINITE);
            if (!leaveAbandoned_) ReleaseMutex(mutex.get());
        });
    }
    ~Holder() { Release(); }
    bool WaitHeld() const { return WaitForSingleObject(held_.get(), kLongMs) == WAIT_OBJECT_0; }
    // Ends the holder's thread, with or without giving the turn back.
    void Release(bool abandon = false) {
        if (!thread_.joinable()) return;
        leaveAbandoned_ = abandon;
        SetEvent(release_.get());
        thread_.join();
    }

  private:
    ScopedHandle held_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ScopedHandle release_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> leaveAbandoned_{false};
    std::thread thread_;
};

TEST_F(FilePathLockTest, ATurnHeldElsewhereIsWaitedForWithinTheBoundAnsweringSentMessages) {
    const std::wstring one = File(L"one.ini");
    Holder holder(FilePathLockName(kKind, one));
    ASSERT_TRUE(holder.WaitHeld());
    // A window of this thread that another thread sends to while the lock is waited for: the
    // wait answers it, or the sender would still be waiting when the wait ends.
    const HWND window = CreateWindowExW(0, L"STATIC", L"dock", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    std::atomic<bool> answered{false};
    const ScopedHandle sending(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread sender([&] {
        SetEvent(sending.get());
        SendMessageW(window, WM_NULL, 0, 0);
        answered = true;
    });
    ASSERT_EQ(WaitForSingleObject(sending.get(), kLongMs), WAIT_OBJECT_0);
    {
        // The other save gives the turn back once the message has been answered (or after
        // longer than the wait's bound).
        std::thread releaser([&] {
            for (int i = 0; i < 6000 && !answered; ++i) Sleep(10);
            holder.Release();
        });
        const FilePathLock lock(kKind, one, kLongMs);
        const bool answeredBeforeTurn = answered;
        // A wait that answered nothing leaves the sender waiting still.
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        releaser.join();
        EXPECT_TRUE(answeredBeforeTurn) << "the wait answered no sent message";
        EXPECT_TRUE(lock.held()) << "the turn came once given back";
    }
    sender.join();
    DestroyWindow(window);
    // Held elsewhere and never given back within the bound: not had.
    Holder stuck(FilePathLockName(kKind, one));
    ASSERT_TRUE(stuck.WaitHeld());
    const FilePathLock late(kKind, one, 50);
    EXPECT_FALSE(late.held());
}

TEST_F(FilePathLockTest, ATurnWhoseHolderEndedWithoutGivingItBackIsTakenOver) {
    const std::wstring one = File(L"one.ini");
    // A third dock keeps the lock open: the last handle gone, there would be no lock left.
    const ScopedHandle third(CreateMutexW(nullptr, FALSE, FilePathLockName(kKind, one).c_str()));
    Holder holder(FilePathLockName(kKind, one));
    ASSERT_TRUE(holder.WaitHeld());
    holder.Release(true);
    {
        const FilePathLock lock(kKind, one, kLongMs);
        EXPECT_TRUE(lock.held());
    }
    // And given back by the one that took it over.
    Holder next(FilePathLockName(kKind, one));
    EXPECT_TRUE(next.WaitHeld());
}

}  // namespace
}  // namespace spacegauge
