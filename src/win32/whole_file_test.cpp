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

#include "scratch_files.h"
#include "win32/file_path_lock.h"
#include "win32/scoped_handles.h"
#include "win32/text_convert.h"

namespace spacegauge {
namespace {

using refhost::Exists;
using refhost::FilesIn;
using refhost::Names;
using refhost::ReadBytes;
using refhost::ScopedEvent;
using refhost::ScratchFolder;
using refhost::WriteBytes;

// Another save of the file, whole, as a dock's save makes it.
void SaveMeanwhile(const std::string& path, const std::string& bytes) {
    const std::wstring wide = AnsiToWide(path);
    FileContents was;
    ASSERT_TRUE(ReadWholeFile(wide, was));
    ASSERT_EQ(SwapInWholeFile(wide, was, bytes), FileSwap::Done);
}

class WholeFileTest : public ::testing::Test {
  protected:
    ScratchFolder folder_{"spacegauge_whole_"};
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
