// A file read whole and new contents swapped in its place: the swap checks the file again
// just before, and never puts a file made from an older read over a newer one.
#include "win32/whole_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "win32/file_path_lock.h"
#include "win32/scoped_handles.h"
#include "win32/text_convert.h"

namespace spacegauge {
namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names in a folder: a save must leave nothing of its own there, on success or failure.
using Names = std::set<std::string>;
Names FilesIn(const std::string& folder) {
    Names names;
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA((folder + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return names;
}

// A folder of the test's own in the temporary folder, emptied and removed afterwards.
class ScratchFolder {
  public:
    ScratchFolder() {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        path_ =
            std::string(temp) + "spacegauge_whole_" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~ScratchFolder() {
        WIN32_FIND_DATAA entry;
        const HANDLE search = FindFirstFileA((path_ + "*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::string file = path_ + entry.cFileName;
                SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(file.c_str());
            } while (FindNextFileA(search, &entry));
            FindClose(search);
        }
        RemoveDirectoryA(path_.c_str());
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

class ScopedEvent {
  public:
    explicit ScopedEvent(const char* name = nullptr)
        : handle_(CreateEventA(nullptr, TRUE, FALSE, name)) {}
    HANDLE get() const { return handle_.get(); }
    void Set() const { SetEvent(handle_.get()); }
    bool WaitFor(DWORD milliseconds) const {
        return WaitForSingleObject(handle_.get(), milliseconds) == WAIT_OBJECT_0;
    }

  private:
    ScopedHandle handle_;
};

// Another save of the file, whole, as a dock's save makes it.
void SaveMeanwhile(const std::string& path, const std::string& bytes) {
    const std::wstring wide = AnsiToWide(path);
    FileContents was;
    ASSERT_TRUE(ReadWholeFile(wide, was));
    ASSERT_EQ(SwapInWholeFile(wide, was, bytes), FileSwap::Done);
}

class WholeFileTest : public ::testing::Test {
  protected:
    ScratchFolder folder_;
};

// What a save read is checked again just before its swap: a file that another save put in
// its place meanwhile, even one with the same bytes, is never replaced by one made from the
// older read; the caller is told to start over.
TEST_F(WholeFileTest, ASwapOverAFileSavedSinceItWasReadStartsOver) {
    const std::string path = folder_.path() + "settings.ini";
    const std::wstring wide = spacegauge::AnsiToWide(path);
    const struct {
        const char* what;
        std::optional<std::string> before;
        std::function<void()> meanwhile;
        std::optional<std::string> after;
    } cases[] = {
        {"another save changed it", "[S]\r\nk=1\r\n",
         [&] { SaveMeanwhile(path, "[S]\r\nk=2\r\n"); }, "[S]\r\nk=2\r\n"},
        {"another save put the same bytes in place", "[S]\r\nk=1\r\n",
         [&] { SaveMeanwhile(path, "[S]\r\nk=1\r\n"); }, "[S]\r\nk=1\r\n"},
        {"it was made meanwhile", std::nullopt, [&] { SaveMeanwhile(path, "[S]\r\nk=3\r\n"); },
         "[S]\r\nk=3\r\n"},
        {"it was removed meanwhile", "[S]\r\nk=1\r\n", [&] { DeleteFileA(path.c_str()); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(path.c_str());
        if (c.before) WriteBytes(path, *c.before);
        spacegauge::FileContents was;
        ASSERT_TRUE(spacegauge::ReadWholeFile(wide, was));
        c.meanwhile();
        EXPECT_EQ(spacegauge::SwapInWholeFile(wide, was, "[S]\r\nk=old read\r\n"),
                  spacegauge::FileSwap::Changed);
        EXPECT_EQ(Exists(path), c.after.has_value());
        if (c.after) EXPECT_EQ(ReadBytes(path), *c.after);
        EXPECT_EQ(FilesIn(folder_.path()), c.after ? Names{"settings.ini"} : Names{});
    }
}

// The check and the swap are one step to other saves: while another process holds that step,
// a swap waits its bound and then fails; it never reports a swap it did not make.
TEST_F(WholeFileTest, ASwapThatCannotHaveItsStepFailsAndChangesNothing) {
    const std::string path = folder_.path() + "settings.ini";
    const std::wstring wide = spacegauge::AnsiToWide(path);
    WriteBytes(path, "[S]\r\nk=1\r\n");
    spacegauge::FileContents was;
    ASSERT_TRUE(spacegauge::ReadWholeFile(wide, was));
    const ScopedEvent held, release;
    std::thread other([&] {
        const ScopedHandle mutex(CreateMutexW(
            nullptr, FALSE, spacegauge::FilePathLockName(L"Spacegauge.swap", wide).c_str()));
        WaitForSingleObject(mutex.get(), INFINITE);
        held.Set();
        release.WaitFor(INFINITE);
        ReleaseMutex(mutex.get());
    });
    ASSERT_TRUE(held.WaitFor(30000));
    const spacegauge::FileSwap swap = spacegauge::SwapInWholeFile(wide, was, "[S]\r\nk=2\r\n");
    release.Set();
    other.join();
    EXPECT_EQ(swap, spacegauge::FileSwap::Failed);
    EXPECT_EQ(ReadBytes(path), "[S]\r\nk=1\r\n");
    EXPECT_EQ(FilesIn(folder_.path()), Names{"settings.ini"});
}

}  // namespace
}  // namespace spacegauge
