// Saving settings.ini: the whole file put in place at once, laid out as thirteen Windows
// profile writes lay it out, in the file's own encoding; and what a full disk, a read-only
// folder, a file that cannot be replaced or a second dock saving at the same time do to it.
// The INI file object is tested on its own where the file must lie elsewhere than beside the
// plug-in (a small volume, a missing folder), and through the plug-in's settings dialog
// everywhere else.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_files.h"
#include "settings/ini_file.h"
#include "win32/exception.h"
#include "win32/file_path_lock.h"
#include "win32/kept_copy.h"
#include "win32/text_convert.h"
#include "win32/scoped_handles.h"
#include "win32/whole_file.h"
#include "wine_test_support.h"

namespace refhost {
namespace {

using spacegauge::IniEntry;
using spacegauge::ScopedHandle;
using spacegauge::TIniFile;

constexpr char kWriterCaption[] = "TilvaneSrc.Q_WriteSettings";
constexpr wchar_t kLockKind[] = L"Spacegauge.settings";

const char* const kWriterKeys[] = {"IconSource",    "LabelSize",    "LabelColor",    "LabelText",
                                   "Drive",         "Command",      "Update",        "DrawOutline",
                                   "OutlineWidth",  "OutlineColor", "HorizontalPos", "VerticalPos",
                                   "DockletCaption"};

// The thirteen keys in the writer's order, with values a save might store. The label holds
// an 8-bit character, which a UTF-16 file must get through the system's code page.
std::vector<IniEntry> ThirteenKeys(const std::string& labelText = "Caf\xE9 $up%") {
    return {{"IconSource", "C:\\Dock\\Docklets\\Spacegauge\\default.png"},
            {"LabelSize", "24"},
            {"LabelColor", "clWhite"},
            {"LabelText", labelText},
            {"Drive", "c"},
            {"Command", "!!explorer.exe!! /e, C:"},
            {"Update", "60"},
            {"DrawOutline", "1"},
            {"OutlineWidth", "1"},
            {"OutlineColor", "$00A6671A"},
            {"HorizontalPos", "1"},
            {"VerticalPos", "2"},
            {"DockletCaption", "Drive: C -  Free: $rgb.gb - Total: $tgb.gb"}};
}

std::string Utf16File(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

// The message of the error a call throws, or nothing when it throws none.
std::optional<std::string> ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const spacegauge::Exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// Wine's profile functions write every line anew and drop the blank ones; the lines they
// keep are what a save must match there.
std::string WithoutBlankLines(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 2;
        if (end != start) kept += text.substr(start, next - start);
        start = next;
    }
    return kept;
}

// ---- The layout, against Wine's own profile functions -----------------------------------

class SettingsFileSaveTest : public ::testing::Test {
  protected:
    // The file after a save of `entries` into `section`; `original` nothing: no file yet.
    std::string Saved(const std::optional<std::string>& original, const std::string& section,
                      const std::vector<IniEntry>& entries) {
        const std::string path = folder_.path() + "saved.ini";
        Prepare(path, original);
        TIniFile(path).WriteSection(section, entries);
        return ReadBytes(path);
    }

    // The same file after one WritePrivateProfileStringA per entry.
    std::string ProfileWritten(const std::optional<std::string>& original,
                               const std::string& section, const std::vector<IniEntry>& entries) {
        const std::string path = folder_.path() + "profile.ini";
        Prepare(path, original);
        for (const IniEntry& entry : entries)
            EXPECT_TRUE(WritePrivateProfileStringA(section.c_str(), entry.key.c_str(),
                                                   entry.value.c_str(), path.c_str()));
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
        return ReadBytes(path);
    }

    static void Prepare(const std::string& path, const std::optional<std::string>& original) {
        DeleteFileA(path.c_str());
        if (original) WriteBytes(path, *original);
    }

    ScratchFolder folder_{"spacegauge_save_"};
};

TEST_F(SettingsFileSaveTest, GivesWhatThirteenProfileWritesGive) {
    const struct {
        const char* what;
        std::optional<std::string> file;
        bool wineDropsBlankLines;
    } cases[] = {
        {"no file yet", std::nullopt, false},
        {"an empty file", "", false},
        {"every key there already",
         "[Spacegauge7]\r\nIconSource=old\r\nLabelSize=10\r\nLabelColor=clRed\r\nLabelText=old\r\n"
         "Drive=d\r\nCommand=old\r\nUpdate=5\r\nDrawOutline=0\r\nOutlineWidth=3\r\n"
         "OutlineColor=clBlack\r\nHorizontalPos=0\r\nVerticalPos=0\r\nDockletCaption=old\r\n",
         false},
        {"some keys in another order, with a comment and a key of the user's",
         "[Spacegauge7]\r\nUpdate=5\r\n; the user's note\r\nMine=kept\r\nLabelText=old\r\n", false},
        {"other sections and comments around",
         "; Spacegauge settings\r\n[Spacegauge1]\r\nLabelText=one\r\n; about one\r\n"
         "[Spacegauge7]\r\nDrive=d\r\n; end of seven\r\n[Spacegauge9]\r\nLabelText=nine\r\n",
         false},
        {"a new section after others, the file without a last line end",
         "[Spacegauge1]\r\nLabelText=one\r\n[Spacegauge2]\r\nLabelText=two", false},
        {"the section in upper case", "[SPACEGAUGE7]\r\nUpdate=5\r\n", false},
        {"blank lines between sections",
         "\r\n[Spacegauge1]\r\nLabelText=one\r\n\r\n[Spacegauge7]\r\nDrive=d\r\n\r\n\r\n"
         "[Spacegauge9]\r\nLabelText=nine\r\n\r\n",
         true},
        {"a UTF-16 file with another docklet's Chinese label",
         Utf16File(u"[Spacegauge2]\r\nLabelText=\u4E2D\u6587 $up%\r\n[Spacegauge7]\r\n"
                   u"LabelText=old\r\n"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ours = Saved(c.file, "Spacegauge7", ThirteenKeys());
        const std::string wine = ProfileWritten(c.file, "Spacegauge7", ThirteenKeys());
        if (c.wineDropsBlankLines) {
            EXPECT_EQ(WithoutBlankLines(ours), wine);
            EXPECT_EQ(ours.size() - WithoutBlankLines(ours).size(),
                      c.file->size() - WithoutBlankLines(*c.file).size())
                << "every blank line is kept";
        } else {
            EXPECT_EQ(ours, wine);
        }
    }
    EXPECT_EQ(FilesIn(folder_.path()), (Names{"profile.ini", "saved.ini"}));
}

// Windows' profile functions take a file with the UTF-8 mark for 8-bit text, where Wine's read
// it as UTF-8: the mark belongs to the first line, so the section there is not theirs, and a
// save adds the section at the end with the values' bytes as they are.
TEST_F(SettingsFileSaveTest, TakesAUtf8MarkedFileForEightBitTextAsWindowsDoes) {
    const std::string file = "\xEF\xBB\xBF[Spacegauge7]\r\nLabelText=\xE4\xB8\xAD\xE6\x96\x87\r\n";
    std::string expected = file + "[Spacegauge7]\r\n";
    for (const IniEntry& entry : ThirteenKeys()) expected += entry.key + "=" + entry.value + "\r\n";
    EXPECT_EQ(Saved(file, "Spacegauge7", ThirteenKeys()), expected);
}

// The lead bytes the save walks 8-bit text with come from the code page's own table.
TEST(CodePageLeadBytesTest, AreThoseOfTheCodePage) {
    spacegauge::LeadBytes shiftJis, gbk;
    for (int byte = 0x81; byte <= 0x9F; ++byte) shiftJis.set(std::size_t(byte));
    for (int byte = 0xE0; byte <= 0xFC; ++byte) shiftJis.set(std::size_t(byte));
    for (int byte = 0x81; byte <= 0xFE; ++byte) gbk.set(std::size_t(byte));
    EXPECT_EQ(spacegauge::CodePageLeadBytes(932), shiftJis);
    EXPECT_EQ(spacegauge::CodePageLeadBytes(936), gbk);
    EXPECT_TRUE(spacegauge::CodePageLeadBytes(1252).none());
}

// A line the save does not change stays as it was, where Wine's profile functions would write
// it anew; a key's line takes the writer's spelling, where Wine's keep the file's.
TEST_F(SettingsFileSaveTest, KeepsTheLinesItDoesNotChange) {
    const std::string file =
        "  [ spacegauge7 ]  ; seven\r\n"
        "  LabelText  =  old  \r\n"
        "iconsource=old\r\n"
        "\tMine = kept\t\r\n"
        "\r\n"
        "[Other]\n"
        "key = value\n";
    EXPECT_EQ(
        Saved(file, "Spacegauge7", {{"IconSource", "new"}, {"LabelText", "new"}, {"Update", "60"}}),
        "  [ spacegauge7 ]  ; seven\r\n"
        "LabelText=new\r\n"
        "IconSource=new\r\n"
        "\tMine = kept\t\r\n"
        "Update=60\r\n"
        "\r\n"
        "[Other]\n"
        "key = value\n");
}

TEST_F(SettingsFileSaveTest, AMissingFolderGivesTheErrorAndMakesNothing) {
    const std::string folder = folder_.path() + "no_such_folder\\";
    const std::string path = folder + "settings.ini";
    EXPECT_EQ(ErrorOf([&] { TIniFile(path).WriteSection("Spacegauge1", ThirteenKeys()); }),
              "Unable to write to " + path);
    EXPECT_FALSE(Exists(folder));
}

// ---- A small volume that fills up, and a read-only folder --------------------------------

// The tmpfs volume named in SPACEGAUGE_SMALL_VOLUME (tests/harness/volumes/volumes.sh): its folder
// `rw` is writable, its folder `ro` shows the same files read-only.
class SettingsSmallVolumeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* letter = std::getenv("SPACEGAUGE_SMALL_VOLUME");
        if (!letter || !*letter)
            GTEST_SKIP() << "SPACEGAUGE_SMALL_VOLUME is not set (scripts/test.sh mounts one as "
                            "root)";
        root_ = std::string(1, letter[0]) + ":\\";
        Empty();
    }
    void TearDown() override {
        if (!root_.empty()) Empty();
    }

    std::string Writable() const { return root_ + "rw\\"; }
    std::string ReadOnly() const { return root_ + "ro\\"; }

    ULONGLONG FreeBytes() const {
        ULARGE_INTEGER available{}, total{}, free{};
        GetDiskFreeSpaceExA(root_.c_str(), &available, &total, &free);
        return available.QuadPart;
    }

    // Fills the volume until at most `room` bytes are left.
    void FillLeaving(ULONGLONG room) {
        const std::string filler = Writable() + "filler";
        const ScopedHandle file(CreateFileA(filler.c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        const std::string block(4096, 'x');
        DWORD written = 0;
        while (WriteFile(file.get(), block.data(), DWORD(block.size()), &written, nullptr) &&
               written == block.size()) {
        }
        // Give back whole pages until `room` is free again.
        LARGE_INTEGER size{};
        GetFileSizeEx(file.get(), &size);
        const LONGLONG kept = size.QuadPart - LONGLONG(room / 4096 * 4096);
        LARGE_INTEGER end{};
        end.QuadPart = kept > 0 ? kept : 0;
        ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(file.get()));
    }

  private:
    void Empty() const {
        WIN32_FIND_DATAA entry;
        const HANDLE search = FindFirstFileA((Writable() + "*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) return;
        do {
            const std::string file = Writable() + entry.cFileName;
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(file.c_str());
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }

    std::string root_;
};

std::string TwentySections() {
    std::string text;
    for (int i = 1; i <= 20; ++i) {
        text += "[Spacegauge" + std::to_string(i) + "]\r\n";
        for (const IniEntry& entry : ThirteenKeys("Label of docklet " + std::to_string(i)))
            text += entry.key + "=" + entry.value + "\r\n";
        text += "\r\n";
    }
    return text;
}

TEST_F(SettingsSmallVolumeTest, AFullVolumeLeavesTheOldFileWhole) {
    const std::string path = Writable() + "settings.ini";
    const std::string before = TwentySections();
    WriteBytes(path, before);
    ASSERT_EQ(ReadBytes(path), before);
    // Room for the file as it is, not for it with a label 1,900 characters longer.
    FillLeaving((before.size() + 4095) / 4096 * 4096);
    const std::string longer = "Label " + std::string(1900, 'L');
    ASSERT_GE(FreeBytes(), before.size());
    ASSERT_LT(FreeBytes(), before.size() + 1900) << "the volume did not fill up";

    EXPECT_EQ(ErrorOf([&] { TIniFile(path).WriteSection("Spacegauge7", ThirteenKeys(longer)); }),
              "Unable to write to " + path);
    EXPECT_EQ(ReadBytes(path), before) << "the old file must stay whole, byte for byte";
    EXPECT_EQ(FilesIn(Writable()), (Names{"filler", "settings.ini"}));

    // With room again the same save goes through.
    DeleteFileA((Writable() + "filler").c_str());
    TIniFile(path).WriteSection("Spacegauge7", ThirteenKeys(longer));
    char label[4096];
    GetPrivateProfileStringA("Spacegauge7", "LabelText", "", label, sizeof label, path.c_str());
    EXPECT_EQ(label, longer.substr(0, 2047));
    EXPECT_EQ(FilesIn(Writable()), Names{"settings.ini"});
}

// A file with two names is written in place after a whole copy of the new contents beside it.
// With room for the copy but not for the file to grow as well, the save fails and both names
// keep the old contents, byte for byte.
TEST_F(SettingsSmallVolumeTest, AFullVolumeLeavesBothNamesOfAHardLinkedFileAsTheyWere) {
    const std::string path = Writable() + "settings.ini", other = Writable() + "backup.ini";
    const std::string before = "[Spacegauge7]\r\nLabelText=" + std::string(3900, 'o') + "\r\n";
    WriteBytes(path, before);
    ASSERT_TRUE(CreateHardLinkA(other.c_str(), path.c_str(), nullptr));
    const std::string longer(9000, 'L');  // three pages, where the file had one
    FillLeaving(4 * 4096);
    ASSERT_GE(FreeBytes(), 3u * 4096) << "no room for the copy";
    ASSERT_LT(FreeBytes(), 5u * 4096) << "room for the copy and the file grown";

    EXPECT_EQ(ErrorOf([&] {
                  TIniFile(path).WriteSection("Spacegauge7", {{"LabelText", longer}});
              }),
              "Unable to write to " + path);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(ReadBytes(other), before);
    EXPECT_EQ(FilesIn(Writable()), (Names{"backup.ini", "filler", "settings.ini"}));

    DeleteFileA((Writable() + "filler").c_str());
    TIniFile(path).WriteSection("Spacegauge7", {{"LabelText", longer}});
    EXPECT_EQ(ReadBytes(other), "[Spacegauge7]\r\nLabelText=" + longer + "\r\n");
    EXPECT_EQ(FilesIn(Writable()), (Names{"backup.ini", "settings.ini"}));
}

TEST_F(SettingsSmallVolumeTest, AReadOnlyFolderRefusesTheSaveAndKeepsTheFile) {
    const std::string before = "[Spacegauge1]\r\nLabelText=kept\r\n";
    WriteBytes(Writable() + "settings.ini", before);
    const std::string path = ReadOnly() + "settings.ini";
    ASSERT_EQ(ReadBytes(path), before);

    EXPECT_EQ(ErrorOf([&] { TIniFile(path).WriteSection("Spacegauge1", ThirteenKeys()); }),
              "Unable to write to " + path);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(FilesIn(Writable()), Names{"settings.ini"});

    // No file yet: none is made.
    DeleteFileA((Writable() + "settings.ini").c_str());
    EXPECT_EQ(ErrorOf([&] { TIniFile(path).WriteSection("Spacegauge1", ThirteenKeys()); }),
              "Unable to write to " + path);
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(FilesIn(Writable()), Names{});
}

// ---- Saves of two docks, and the turn they take ------------------------------------------

// Another process's save in progress: holds the lock of the file until released.
class LockHolder {
  public:
    explicit LockHolder(const std::string& path)
        : name_(spacegauge::FilePathLockName(kLockKind, spacegauge::AnsiToWide(path))),
          thread_([this] {
              const ScopedHandle mutex(CreateMutexW(nullptr, FALSE, name_.c_str()));
              if (WaitForSingleObject(mutex.get(), INFINITE) != WAIT_OBJECT_0) return;
              held_.Set();
              release_.WaitFor(INFINITE);
              ReleaseMutex(mutex.get());
          }) {}
    ~LockHolder() { Finish(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool WaitHeld() const { return held_.WaitFor(30000); }
    void Release() const { release_.Set(); }
    void Finish() {
        Release();
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::wstring name_;
    ScopedEvent held_, release_;
    std::thread thread_;
};

// A thread with a window, as the dock's thread has. Told to save, it saves, dispatches what
// is still sent to it and waits to be stopped; `onSent` runs for each WM_APP sent to it.
class DockThread {
  public:
    explicit DockThread(std::function<void()> onSent)
        : onSent_(std::move(onSent)), thread_([this] { Run(); }) {
        ready_.WaitFor(30000);
    }
    ~DockThread() {
        stop_.Set();
        go_.Set();
        thread_.join();
    }
    DockThread(const DockThread&) = delete;
    DockThread& operator=(const DockThread&) = delete;

    HWND window() const { return window_; }
    // Runs `save` on the thread and waits until it has returned.
    void Save(std::function<void()> save) {
        save_ = std::move(save);
        go_.Set();
        saved_.WaitFor(120000);
    }

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_APP) {
            reinterpret_cast<DockThread*>(GetWindowLongPtrW(window, GWLP_USERDATA))->onSent_();
            return 0;
        }
        return DefWindowProcW(window, message, w, l);
    }

    void Run() {
        window_ = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
        ready_.Set();
        // A plain wait: what is sent to the thread before the save stays undispatched until
        // the save looks at the queue.
        go_.WaitFor(INFINITE);
        if (save_) save_();
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        saved_.Set();
        stop_.WaitFor(INFINITE);
        DestroyWindow(window_);
    }

    std::function<void()> onSent_, save_;
    HWND window_ = nullptr;
    ScopedEvent ready_, go_, saved_, stop_;
    std::thread thread_;
};

// Sends the dock's thread a WM_APP once a save of `path` holds its swap step: the dock calls in
// right then. Stops looking when it goes.
class CallInOnceTheSwapStepIsHeld {
  public:
    CallInOnceTheSwapStepIsHeld(const std::string& path, HWND dock)
        : swapStep_(CreateMutexW(
              nullptr, FALSE,
              spacegauge::FilePathLockName(L"Spacegauge.swap", spacegauge::AnsiToWide(path))
                  .c_str())),
          caller_([this, dock] {
              while (!stop_) {
                  const DWORD free = WaitForSingleObject(swapStep_.get(), 0);
                  if (free == WAIT_OBJECT_0 || free == WAIT_ABANDONED) {
                      ReleaseMutex(swapStep_.get());
                      Sleep(1);
                      continue;
                  }
                  SendNotifyMessageW(dock, WM_APP, 0, 0);
                  return;
              }
          }) {}
    ~CallInOnceTheSwapStepIsHeld() {
        stop_ = true;
        caller_.join();
    }
    CallInOnceTheSwapStepIsHeld(const CallInOnceTheSwapStepIsHeld&) = delete;
    CallInOnceTheSwapStepIsHeld& operator=(const CallInOnceTheSwapStepIsHeld&) = delete;

  private:
    const ScopedHandle swapStep_;
    std::atomic<bool> stop_{false};
    std::thread caller_;
};

TEST_F(SettingsFileSaveTest, ASaveWaitsItsTurnAndAnswersSentMessagesMeanwhile) {
    const std::string path = folder_.path() + "settings.ini";
    const std::string before = "[Other]\r\nk=v\r\n";
    WriteBytes(path, before);
    LockHolder other(path);
    ASSERT_TRUE(other.WaitHeld());

    // A dock that calls in while the save waits: it finds the file not yet saved, lets the
    // other save end, and saves a section of its own in a nested call.
    std::optional<std::string> seenWhileWaiting;
    std::optional<std::string> nestedError;
    DockThread dock([&] {
        seenWhileWaiting = ReadBytes(path);
        other.Release();
        nestedError = ErrorOf([&] { TIniFile(path).WriteSection("Nested", {{"k", "1"}}); });
    });
    // Sent before the save starts, so it is dispatched at the save's first look at the queue.
    ASSERT_TRUE(SendNotifyMessageW(dock.window(), WM_APP, 0, 0));
    std::optional<std::string> error;
    dock.Save([&] {
        error = ErrorOf([&] { TIniFile(path).WriteSection("Spacegauge1", {{"k", "outer"}}); });
    });
    other.Finish();

    ASSERT_TRUE(seenWhileWaiting.has_value()) << "the sent message was never dispatched";
    EXPECT_EQ(*seenWhileWaiting, before) << "the save did not wait for the other one";
    EXPECT_EQ(nestedError, std::nullopt);
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(ReadBytes(path), before + "[Nested]\r\nk=1\r\n[Spacegauge1]\r\nk=outer\r\n");
    EXPECT_EQ(FilesIn(folder_.path()), Names{"settings.ini"});
}

// A reader holds the file for a moment, so the rename waits between tries and answers what
// the dock sends meanwhile. A save the dock makes from there is not replaced by the next try,
// which was made from the older read: the outer save starts over and keeps it.
TEST_F(SettingsFileSaveTest, ASaveMadeWhileARenameWaitsIsKept) {
    const std::string path = folder_.path() + "settings.ini";
    const std::string before = "[Other]\r\nk=v\r\n";
    WriteBytes(path, before);
    // Without delete sharing, as a profile read holds it: no rename over it while it is open.
    std::optional<ScopedHandle> reader(
        ScopedHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    ASSERT_TRUE(*reader);
    std::atomic<bool> nestedDone{false};
    std::optional<std::string> nestedError;
    DockThread dock([&] {
        if (nestedDone) return;
        reader.reset();
        nestedError = ErrorOf([&] { TIniFile(path).WriteSection("Nested", {{"k", "1"}}); });
        nestedDone = true;
    });
    // The dock calls in once the save holds its swap step, where the only wait is the pause
    // between tries of the rename.
    std::optional<std::string> error;
    {
        const CallInOnceTheSwapStepIsHeld caller(path, dock.window());
        dock.Save([&] {
            error = ErrorOf([&] { TIniFile(path).WriteSection("Spacegauge1", {{"k", "outer"}}); });
        });
    }

    ASSERT_TRUE(nestedDone) << "the dock was never called in";
    EXPECT_EQ(nestedError, std::nullopt);
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(ReadBytes(path), before + "[Nested]\r\nk=1\r\n[Spacegauge1]\r\nk=outer\r\n");
    EXPECT_EQ(FilesIn(folder_.path()), Names{"settings.ini"});
}

// A dock that ended while saving leaves the lock abandoned: the next save takes it, and
// releases it once, on a thread with windows and on one without.
TEST_F(SettingsFileSaveTest, AnAbandonedTurnIsTakenOverAndGivenBack) {
    const std::string path = folder_.path() + "settings.ini";
    for (const bool withWindow : {true, false}) {
        SCOPED_TRACE(withWindow ? "thread with a window" : "thread without windows");
        DeleteFileA(path.c_str());
        const std::wstring name =
            spacegauge::FilePathLockName(kLockKind, spacegauge::AnsiToWide(path));
        // Keeps the mutex in being between its owners.
        const ScopedHandle observer(CreateMutexW(nullptr, FALSE, name.c_str()));
        std::thread([&] {
            const ScopedHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
            WaitForSingleObject(mutex.get(), INFINITE);
        }).join();

        std::optional<std::string> error;
        const auto save = [&] {
            error = ErrorOf([&] { TIniFile(path).WriteSection("Spacegauge1", {{"k", "v"}}); });
        };
        if (withWindow) {
            DockThread dock([] {});
            dock.Save(save);
        } else {
            std::thread(save).join();
        }
        EXPECT_EQ(error, std::nullopt);
        EXPECT_EQ(ReadBytes(path), "[Spacegauge1]\r\nk=v\r\n");
        // Taken twice and released once, it would be abandoned again when its thread ended.
        EXPECT_EQ(WaitForSingleObject(observer.get(), 0), WAIT_OBJECT_0);
        ReleaseMutex(observer.get());
    }
}

// A dock stuck in its save holds the lock for good: the save goes ahead once it has waited
// its bound, whole all the same.
TEST_F(SettingsFileSaveTest, AStuckTurnDelaysTheSaveButDoesNotStopIt) {
    const std::string path = folder_.path() + "settings.ini";
    LockHolder stuck(path);
    ASSERT_TRUE(stuck.WaitHeld());
    TIniFile(path).WriteSection("Spacegauge1", {{"k", "v"}});
    EXPECT_EQ(ReadBytes(path), "[Spacegauge1]\r\nk=v\r\n");
    stuck.Finish();
}

// Two processes that save `rounds` times each into their own section of one file, each
// through its own name of it in `paths`, starting together: each checks before every save
// that its last one is still there.
void ExpectTwoDocksLoseNothing(const std::array<std::string, 2>& paths, int rounds) {
    const std::string prefix = "SpacegaugeSaveTest." + std::to_string(GetCurrentProcessId());
    const ScopedEvent go((prefix + ".go").c_str());
    const char* const sections[] = {"Spacegauge1", "Spacegauge2"};
    std::vector<ScopedEvent> ready;
    for (const char* section : sections) ready.emplace_back((prefix + ".ready." + section).c_str());

    ProgramRun runs[2];
    std::vector<std::thread> docks;
    for (int i = 0; i < 2; ++i) {
        const std::string arguments = "\"" + paths[i] + "\" " + sections[i] + " " +
                                      std::to_string(rounds) + " " + prefix + ".ready." +
                                      sections[i] + " " + prefix + ".go";
        docks.emplace_back([&runs, i, arguments] {
            runs[i] = RunProgramBeside(L"ini_saver.exe", FromUtf8(arguments), 240000);
        });
    }
    // Both are running before either saves, so that their saves overlap.
    const bool bothReady = ready[0].WaitFor(60000) && ready[1].WaitFor(60000);
    go.Set();
    for (std::thread& dock : docks) dock.join();
    ASSERT_TRUE(bothReady) << runs[0].output << runs[1].output;

    for (const ProgramRun& run : runs) {
        EXPECT_TRUE(run.ended) << run.output;
        EXPECT_EQ(run.exitCode, 0u) << run.output;
    }
    const std::string last = "\r\nRound=" + std::to_string(rounds) + "\r\n";
    const std::string saved = ReadBytes(paths[0]);
    EXPECT_TRUE(saved == "[Spacegauge1]" + last + "[Spacegauge2]" + last ||
                saved == "[Spacegauge2]" + last + "[Spacegauge1]" + last)
        << saved;
}

void ExpectTwoDocksLoseNothing(const std::string& path, int rounds) {
    ExpectTwoDocksLoseNothing({path, path}, rounds);
}

TEST_F(SettingsFileSaveTest, TwoDocksSavingAtOnceLoseNothing) {
    const std::string path = folder_.path() + "settings.ini";
    ExpectTwoDocksLoseNothing(path, 300);
    EXPECT_EQ(FilesIn(folder_.path()), Names{"settings.ini"});
}

// A third dock stuck with the turn: both saves go ahead without it after their wait, and
// still neither puts the file it read over one the other saved meanwhile.
TEST_F(SettingsFileSaveTest, TwoDocksSavingWhileAThirdIsStuckLoseNothing) {
    const std::string path = folder_.path() + "settings.ini";
    LockHolder stuck(path);
    ASSERT_TRUE(stuck.WaitHeld());
    ExpectTwoDocksLoseNothing(path, 8);
    stuck.Finish();
    EXPECT_EQ(FilesIn(folder_.path()), Names{"settings.ini"});
}

// Another dock drawing reads the file while this one saves: it finds the old settings or the
// new ones, never none (which would give it the defaults).
TEST_F(SettingsFileSaveTest, AReaderNeverFindsTheFileMissingDuringSaves) {
    const std::string path = folder_.path() + "settings.ini";
    WriteBytes(path, "[Spacegauge1]\r\nRound=0\r\n");
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, missing{0};
    const ScopedEvent firstRead;
    std::thread reader([&] {
        while (!stop) {
            char value[64];
            GetPrivateProfileStringA("Spacegauge1", "Round", "(missing)", value, sizeof value,
                                     path.c_str());
            if (std::string(value) == "(missing)") ++missing;
            if (++reads == 1) firstRead.Set();
        }
    });
    ASSERT_TRUE(firstRead.WaitFor(30000));
    constexpr int kSaves = 200;
    int failed = 0;
    for (int round = 1; round <= kSaves; ++round) {
        if (ErrorOf([&] {
                TIniFile(path).WriteSection("Spacegauge1", {{"Round", std::to_string(round)}});
            }))
            ++failed;
    }
    const int readsDuringSaves = reads;
    stop = true;
    reader.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(missing, 0) << "of " << readsDuringSaves << " reads";
    EXPECT_GT(readsDuringSaves, 1);
    EXPECT_EQ(ReadBytes(path), "[Spacegauge1]\r\nRound=" + std::to_string(kSaves) + "\r\n");
    EXPECT_EQ(FilesIn(folder_.path()), Names{"settings.ini"});
}

// A save whose process ended in the middle leaves its temporary file beside settings.ini: the
// next save that has its turn removes it, and nothing else. The copy kept while a file with
// several names is written in place may be the only whole one: it stays.
TEST_F(SettingsFileSaveTest, TheNextSaveRemovesWhatACrashedSaveLeft) {
    const std::string path = folder_.path() + "settings.ini";
    const Names others{"sgk12.tmp", "other.tmp",    "notes.txt",    "sgs.txt",
                       "sgs.tmp",   "sgsnotes.tmp", "sgs123456.tmp"};
    for (const std::string& name : others) WriteBytes(folder_.path() + name, "x");
    const auto leaveCrashedSaves = [&] {
        WriteBytes(folder_.path() + "sgs1A2B.tmp", "[Spacegauge1]\r\nk=half");
        WriteBytes(folder_.path() + "SGSFFFF.TMP", "");
        SetFileAttributesA((folder_.path() + "SGSFFFF.TMP").c_str(), FILE_ATTRIBUTE_READONLY);
    };
    leaveCrashedSaves();
    TIniFile(path).WriteSection("Spacegauge1", {{"k", "v"}});
    Names expected = others;
    expected.insert("settings.ini");
    EXPECT_EQ(FilesIn(folder_.path()), expected);

    // Without its turn it leaves them: another save's file may be on its way.
    leaveCrashedSaves();
    LockHolder other(path);
    ASSERT_TRUE(other.WaitHeld());
    TIniFile(path).WriteSection("Spacegauge1", {{"k", "w"}});
    other.Finish();
    expected.insert({"sgs1A2B.tmp", "SGSFFFF.TMP"});
    EXPECT_EQ(FilesIn(folder_.path()), expected);
    EXPECT_EQ(ReadBytes(path), "[Spacegauge1]\r\nk=w\r\n");
}

// The profile functions open no path of MAX_PATH characters or more (Windows' fail, Wine's read
// the defaults): a save there would hold settings no dock reads. It is refused with the box,
// and nothing is made.
TEST_F(SettingsFileSaveTest, APathTooLongForTheProfileFunctionsIsRefused) {
    const auto longName = [](const std::string& path) {
        return L"\\\\?\\" + spacegauge::AnsiToWide(path);
    };
    std::vector<std::string> folders;
    std::string folder = folder_.path();
    while (folder.size() + 12 < MAX_PATH) {
        folder += std::string(40, 'd') + "\\";
        ASSERT_TRUE(CreateDirectoryW(longName(folder).c_str(), nullptr));
        folders.push_back(folder);
    }
    const std::string path = folder + "settings.ini";
    ASSERT_GE(path.size(), std::size_t(MAX_PATH));

    EXPECT_EQ(ErrorOf([&] {
                  TIniFile(path).WriteSection("Spacegauge1", {{"k", "v"}});
              }),
              "Unable to write to " + path);
    WIN32_FIND_DATAW entry;
    const ScopedHandle none(FindFirstFileW((longName(folder) + L"*.*").c_str(), &entry));
    bool empty = true;
    if (none) {
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..") empty = false;
        } while (FindNextFileW(none.get(), &entry));
    }
    EXPECT_TRUE(empty) << "a save that was refused left a file";
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        RemoveDirectoryW(longName(*it).c_str());
}

// Another program saving the file over and over for a while, as a dock's profile writes do in
// a burst: the save's tries are spread out, so it outlasts the burst rather than giving up
// after ten tries in a few milliseconds, and keeps what the other program saved.
TEST_F(SettingsFileSaveTest, ASaveOutlastsABurstOfAnotherProgramsWrites) {
    const std::string path = folder_.path() + "settings.ini";
    WriteBytes(path, "[Other]\r\nn=000000\r\n");
    const ScopedEvent firstWrite;
    std::thread writer([&] {
        const DWORD start = GetTickCount();
        for (int n = 1; GetTickCount() - start < 200; ++n) {
            // Read and written through one handle, as a careful writer does: it never puts
            // back a file older than the one it opened.
            const ScopedHandle file(
                CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file) continue;
            std::string text(4096, '\0');
            DWORD read = 0;
            ReadFile(file.get(), text.data(), DWORD(text.size()), &read, nullptr);
            text.resize(read);
            const std::size_t at = text.find("n=");
            if (at == std::string::npos || at + 8 > text.size()) continue;
            char digits[8];
            std::snprintf(digits, sizeof digits, "%06d", n % 1000000);
            text.replace(at + 2, 6, digits);
            SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
            DWORD written = 0;
            WriteFile(file.get(), text.data(), DWORD(text.size()), &written, nullptr);
            if (n == 1) firstWrite.Set();
        }
        firstWrite.Set();
    });
    ASSERT_TRUE(firstWrite.WaitFor(30000));
    const std::optional<std::string> error = ErrorOf([&] {
        TIniFile(path).WriteSection("Spacegauge1", {{"k", "v"}});
    });
    writer.join();
    EXPECT_EQ(error, std::nullopt);
    const std::string saved = ReadBytes(path);
    EXPECT_TRUE(saved.starts_with("[Other]\r\nn=") &&
                saved.ends_with("\r\n[Spacegauge1]\r\nk=v\r\n") && saved.size() == 39)
        << saved;
    EXPECT_EQ(FilesIn(folder_.path()), Names{"settings.ini"});
}

// ---- Links -----------------------------------------------------------------------------------

class SettingsLinkTest : public SettingsFileSaveTest {
  protected:
    void SetUp() override { RemoveLinksAndFolders(); }
    void TearDown() override { RemoveLinksAndFolders(); }

    // Waits for what a program of the Unix side does: `start /unix` does not wait for it.
    static bool Eventually(const std::function<bool()>& done) {
        for (int i = 0; i < 1000; ++i) {
            if (done()) return true;
            Sleep(10);
        }
        return done();
    }

    // Runs a shell command of the Unix side and waits until it is done: `start /unix` does
    // not wait for it, so it leaves a mark when it is.
    void RunShell(const std::wstring& command) {
        const std::string mark = folder_.path() + "shell.done";
        DeleteFileA(mark.c_str());
        const std::wstring unixMark = refhost::UnixPath(mark);
        ASSERT_FALSE(unixMark.empty());
        ASSERT_TRUE(
            refhost::RunUnixProgram(L"/bin/sh -c \"" + command + L"; touch '" + unixMark + L"'\""));
        ASSERT_TRUE(Eventually([&] { return Exists(mark); })) << "the shell never finished";
        DeleteFileA(mark.c_str());
    }

    // A test that stopped half-way leaves its links for the next. They go from the Unix side:
    // Wine's DeleteFile takes a link's target, and RemoveDirectory no link to a folder.
    void RemoveLinksAndFolders() {
        std::wstring command = L"rm -rf";
        for (const char* name : {"real", "linked", "settings.ini", "backup.ini"})
            command += L" '" + refhost::UnixPath(folder_.path() + name) + L"'";
        RunShell(command);
    }

    // A symbolic link of the Unix side, as a synced folder or a user makes one.
    void SymbolicLink(const std::string& link, const std::string& target) {
        const std::wstring unixLink = refhost::UnixPath(link),
                           unixTarget = refhost::UnixPath(target);
        ASSERT_FALSE(unixLink.empty());
        ASSERT_FALSE(unixTarget.empty());
        RunShell(L"ln -s '" + unixTarget + L"' '" + unixLink + L"'");
        ASSERT_TRUE(Eventually([&] { return Behind(link) != spacegauge::AnsiToWide(link); }))
            << "no link was made";
    }

    static std::wstring Behind(const std::string& path) {
        return spacegauge::FileBehindLinks(spacegauge::AnsiToWide(path));
    }
};

TEST_F(SettingsLinkTest, ThroughASymbolicLinkTheTargetGetsTheSaveAndTheLinkStays) {
    const std::string real = folder_.path() + "real\\";
    ASSERT_TRUE(CreateDirectoryA(real.c_str(), nullptr));
    const std::string target = real + "synced.ini", link = folder_.path() + "settings.ini";
    const std::string before = "[Other]\r\nk=v\r\n";
    WriteBytes(target, before);
    SymbolicLink(link, target);
    const std::wstring behind = Behind(link);

    TIniFile(link).WriteSection("Spacegauge1", {{"LabelText", "new"}});
    EXPECT_EQ(ReadBytes(target), before + "[Spacegauge1]\r\nLabelText=new\r\n");
    EXPECT_EQ(Behind(link), behind) << "the link was replaced";
    EXPECT_EQ(ReadBytes(link), ReadBytes(target));
    EXPECT_EQ(FilesIn(real), Names{"synced.ini"});
    EXPECT_EQ(FilesIn(folder_.path()), (Names{"real", "settings.ini"}));
}

TEST_F(SettingsLinkTest, AFolderThatIsALinkKeepsWorking) {
    const std::string real = folder_.path() + "real\\";
    ASSERT_TRUE(CreateDirectoryA(real.c_str(), nullptr));
    SymbolicLink(folder_.path() + "linked", folder_.path() + "real");
    const std::string path = folder_.path() + "linked\\settings.ini";
    TIniFile(path).WriteSection("Spacegauge1", {{"k", "1"}});
    TIniFile(path).WriteSection("Spacegauge1", {{"k", "2"}});
    EXPECT_EQ(ReadBytes(real + "settings.ini"), "[Spacegauge1]\r\nk=2\r\n");
    EXPECT_NE(Behind(folder_.path() + "linked"), spacegauge::AnsiToWide(folder_.path() + "linked"));
    EXPECT_EQ(FilesIn(real), Names{"settings.ini"});
}

// A file with two names (a hard link) is written in place: both names show the save, and
// they are still one file.
TEST_F(SettingsLinkTest, BothNamesOfAHardLinkedFileShowTheSave) {
    const std::string path = folder_.path() + "settings.ini", other = folder_.path() + "backup.ini";
    const std::string before = "[Spacegauge1]\r\nLabelText=a longer old label\r\n";
    WriteBytes(path, before);
    ASSERT_TRUE(CreateHardLinkA(other.c_str(), path.c_str(), nullptr));
    for (const char* label : {"new", "a label longer than the one before it"}) {
        SCOPED_TRACE(label);
        TIniFile(path).WriteSection("Spacegauge1", {{"LabelText", label}});
        const std::string expected = std::string("[Spacegauge1]\r\nLabelText=") + label + "\r\n";
        EXPECT_EQ(ReadBytes(path), expected);
        EXPECT_EQ(ReadBytes(other), expected);
        spacegauge::FileContents contents;
        ASSERT_TRUE(spacegauge::ReadWholeFile(spacegauge::AnsiToWide(other), contents));
        EXPECT_EQ(contents.links, 2u);
        EXPECT_EQ(FilesIn(folder_.path()), (Names{"backup.ini", "settings.ini"}));
    }
}

// Two docks saving one file through two of its names: a hard link, or a folder reached through
// a link and directly. They take turns all the same, and neither takes the other's new file
// on its way for a leftover.
TEST_F(SettingsLinkTest, TwoDocksSavingThroughTwoNamesOfOneFileLoseNothing) {
    {
        SCOPED_TRACE("two names of a hard-linked file");
        const std::string path = folder_.path() + "settings.ini",
                          other = folder_.path() + "backup.ini";
        WriteBytes(path, "");
        ASSERT_TRUE(CreateHardLinkA(other.c_str(), path.c_str(), nullptr));
        ExpectTwoDocksLoseNothing({path, other}, 200);
        EXPECT_EQ(ReadBytes(other), ReadBytes(path));
        EXPECT_EQ(FilesIn(folder_.path()), (Names{"backup.ini", "settings.ini"}));
    }
    {
        SCOPED_TRACE("a folder reached through a link and directly");
        const std::string real = folder_.path() + "real\\";
        ASSERT_TRUE(CreateDirectoryA(real.c_str(), nullptr));
        SymbolicLink(folder_.path() + "linked", folder_.path() + "real");
        ExpectTwoDocksLoseNothing({real + "settings.ini", folder_.path() + "linked\\settings.ini"},
                                  200);
        EXPECT_EQ(FilesIn(real), Names{"settings.ini"});
    }
}

// A link to a file not there yet (a synced folder not yet filled, a first save): the save makes
// the file through the link, as the profile functions do, and the link stays a link.
TEST_F(SettingsLinkTest, ASymbolicLinkToAFileNotThereYetGetsTheFileMadeThroughIt) {
    const std::string real = folder_.path() + "real\\";
    ASSERT_TRUE(CreateDirectoryA(real.c_str(), nullptr));
    const std::string target = real + "synced.ini", link = folder_.path() + "settings.ini";
    RunShell(L"ln -s '" + refhost::UnixPath(target) + L"' '" + refhost::UnixPath(link) + L"'");
    ASSERT_FALSE(Exists(target));

    EXPECT_EQ(ErrorOf([&] {
                  TIniFile(link).WriteSection("Spacegauge1", {{"k", "1"}});
              }),
              std::nullopt);
    EXPECT_EQ(ReadBytes(target), "[Spacegauge1]\r\nk=1\r\n");
    WriteBytes(target, "[Spacegauge1]\r\nk=2\r\n");
    EXPECT_EQ(ReadBytes(link), "[Spacegauge1]\r\nk=2\r\n") << "the link was replaced";
    EXPECT_EQ(FilesIn(real), Names{"synced.ini"});
    EXPECT_EQ(FilesIn(folder_.path()), (Names{"real", "settings.ini"}));
}

// Another program holds a hard-linked file open to write it. The write in place waits for it,
// answering the dock meanwhile, then starts over from what that program saved and keeps it;
// a program that keeps the file makes the save fail with the box, the file as it was.
TEST_F(SettingsLinkTest, AWriteInPlaceWaitsForAWriterHoldingTheFileAndKeepsItsSave) {
    const std::string path = folder_.path() + "settings.ini", other = folder_.path() + "backup.ini";
    const std::string before = "[Other]\r\nk=mine\r\n", theirs = "[Other]\r\nk=theirs\r\n";
    for (const bool letsGo : {true, false}) {
        SCOPED_TRACE(letsGo ? "the writer lets go" : "the writer keeps the file");
        DeleteFileA(other.c_str());
        DeleteFileA(path.c_str());
        WriteBytes(path, before);
        ASSERT_TRUE(CreateHardLinkA(other.c_str(), path.c_str(), nullptr));
        std::optional<ScopedHandle> writer(
            ScopedHandle(CreateFileA(other.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
        ASSERT_TRUE(*writer);
        std::atomic<bool> wrote{false};
        DockThread dock([&] {
            if (!letsGo || wrote) return;
            DWORD written = 0;
            WriteFile(writer->get(), theirs.data(), DWORD(theirs.size()), &written, nullptr);
            SetEndOfFile(writer->get());
            writer.reset();
            wrote = true;
        });
        // The dock calls in once the save holds its swap step.
        std::optional<std::string> error;
        {
            const CallInOnceTheSwapStepIsHeld caller(path, dock.window());
            dock.Save([&] {
                error = ErrorOf([&] {
                    TIniFile(path).WriteSection("Spacegauge1", {{"k", "ours"}});
                });
            });
        }
        writer.reset();

        if (letsGo) {
            EXPECT_TRUE(wrote) << "the dock was never called in";
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(ReadBytes(other), theirs + "[Spacegauge1]\r\nk=ours\r\n");
        } else {
            EXPECT_EQ(error, "Unable to write to " + path);
            EXPECT_EQ(ReadBytes(other), before);
        }
        EXPECT_EQ(ReadBytes(path), ReadBytes(other));
        EXPECT_EQ(FilesIn(folder_.path()), (Names{"backup.ini", "settings.ini"}));
    }
}

// A write in place cut short (the dock ended in the middle) leaves a mix of old and new bytes
// under every name, and the copy it kept. The next save puts the old bytes back from it, then
// saves. A copy that does not belong to a cut-short write of this very file is removed and
// used for nothing: the file may have been saved since.
TEST_F(SettingsLinkTest, TheNextSaveUndoesAWriteInPlaceCutShortAndNothingElse) {
    const std::string path = folder_.path() + "settings.ini", other = folder_.path() + "backup.ini";
    const std::string before = "[Other]\r\nk=old value\r\n", written = "[Other]\r\nk=new value\r\n";
    const std::string mixed = written.substr(0, 12) + before.substr(12);  // "k=nld value"
    const std::string grown = before + std::string(5, '\0');
    const std::string ours = "[Spacegauge1]\r\nk=ours\r\n";
    const auto copyOf = [](const spacegauge::FileContents& file, const std::string& old,
                           const std::string& fresh) {
        return spacegauge::KeptCopyBytes({file.volume, file.index, old, fresh});
    };
    const struct {
        const char* what;
        std::function<std::string(const spacegauge::FileContents&)> copy;
        std::string now, after;
    } cases[] = {
        {"cut short half-way", [&](auto& f) { return copyOf(f, before, written); }, mixed,
         before + ours},
        {"cut short once the file had grown",
         [&](auto& f) { return copyOf(f, before, written + "[T]\r\n"); }, grown, before + ours},
        {"the write was complete", [&](auto& f) { return copyOf(f, before, written); }, written,
         written + ours},
        {"another program saved since", [&](auto& f) { return copyOf(f, before, written); },
         "[Other]\r\nk=theirs\r\n", "[Other]\r\nk=theirs\r\n" + ours},
        {"the copy's own write was cut short",
         [&](auto& f) {
             const std::string copy = copyOf(f, before, written);
             return copy.substr(0, copy.size() - 4);
         },
         mixed, mixed + ours},
        {"a copy of another file",
         [&](auto& f) {
             return spacegauge::KeptCopyBytes({f.volume, f.index + 1, before, written});
         },
         mixed, mixed + ours},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(other.c_str());
        DeleteFileA(path.c_str());
        WriteBytes(path, before);
        ASSERT_TRUE(CreateHardLinkA(other.c_str(), path.c_str(), nullptr));
        spacegauge::FileContents file;
        ASSERT_TRUE(spacegauge::ReadWholeFile(spacegauge::AnsiToWide(path), file));
        const std::string copyName =
            spacegauge::WideToAnsi(spacegauge::KeptCopyName(file.volume, file.index));
        WriteBytes(folder_.path() + copyName, c.copy(file));
        WriteBytes(path, c.now);  // in place: both names
        ASSERT_EQ(ReadBytes(other), c.now);

        EXPECT_EQ(ErrorOf([&] {
                      TIniFile(path).WriteSection("Spacegauge1", {{"k", "ours"}});
                  }),
                  std::nullopt);
        EXPECT_EQ(ReadBytes(path), c.after);
        EXPECT_EQ(ReadBytes(other), c.after);
        EXPECT_EQ(FilesIn(folder_.path()), (Names{"backup.ini", "settings.ini"}));
    }
}

// ---- Through the plug-in: the settings dialog confirmed with OK --------------------------

class SettingsSaveTest : public PluginTest {
  protected:
    void TearDown() override {
        SetFileAttributesA(SettingsPath().c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryA(SettingsPath().c_str());
        PluginTest::TearDown();
    }

    void SaveWithOk(InstanceId id = 1) {
        DialogPresser ok(IDOK);
        const HandlerResult result = host().Edit(id);
        ASSERT_TRUE(ok.Finish()) << "no settings dialog came";
        EXPECT_TRUE(result.ok());
    }

    // The thirteen values the file holds for the section, as the profile functions read them.
    static std::vector<IniEntry> StoredKeys(const std::string& section) {
        std::vector<IniEntry> entries;
        for (const char* key : kWriterKeys) {
            char value[2048];
            GetPrivateProfileStringA(section.c_str(), key, "(missing)", value, sizeof value,
                                     SettingsPath().c_str());
            entries.push_back({key, value});
        }
        return entries;
    }
};

TEST_F(SettingsSaveTest, OneSaveKeepsTheOtherNineteenSectionsByteForByte) {
    // Sections in many shapes: comments, blank lines, odd spacing, keys of the user's own.
    std::string before, after;
    for (int i = 1; i <= 20; ++i) {
        if (i == 7) continue;
        std::string& text = i < 7 ? before : after;
        text += i % 4 == 0 ? "  [ spacegauge" + std::to_string(i) + " ]\r\n"
                           : "[Spacegauge" + std::to_string(i) + "]\r\n";
        if (i % 3 == 0) text += "; docklet " + std::to_string(i) + "\r\n";
        text += "LabelText = label " + std::to_string(i) + "\r\n";
        if (i % 5 == 0) text += "\tDrive=d  \r\nMine=kept\r\n";
        text += i % 2 ? "\r\n" : "\r\n\r\n";
    }
    const std::string icon = DefaultIconPath();
    const std::string seven =
        "[Spacegauge7]\r\n"
        "iconsource=" +
        icon +
        "\r\n"
        "LabelSize=24\r\n"
        "LabelColor=$ffffff\r\n"
        "LabelText=Seven $up%\r\n"
        "Drive=c\r\n"
        "Command=!!explorer.exe!! /e, C:\r\n"
        "Update=60\r\n"
        "DrawOutline=1\r\n"
        "OutlineWidth=1\r\n"
        "OutlineColor=$00A6671A\r\n"
        "HorizontalPos=1\r\n"
        "VerticalPos=2\r\n"
        "; no caption yet\r\n"
        "\r\n";
    WriteSettings(before + seven + after);
    const Names files = FilesIn(PluginFolderA());
    InitAndCreate(1, 7);
    SaveWithOk();

    EXPECT_EQ(ReadSettings(), before +
                                  "[Spacegauge7]\r\n"
                                  "IconSource=" +
                                  icon +
                                  "\r\n"
                                  "LabelSize=24\r\n"
                                  "LabelColor=clWhite\r\n"
                                  "LabelText=Seven $up%\r\n"
                                  "Drive=c\r\n"
                                  "Command=!!explorer.exe!! /e, C:\r\n"
                                  "Update=60\r\n"
                                  "DrawOutline=1\r\n"
                                  "OutlineWidth=1\r\n"
                                  "OutlineColor=$00A6671A\r\n"
                                  "HorizontalPos=1\r\n"
                                  "VerticalPos=2\r\n"
                                  "; no caption yet\r\n"
                                  "DockletCaption=Drive: C -  Free: $rgb.gb - Total: $tgb.gb\r\n"
                                  "\r\n" +
                                  after);
    EXPECT_EQ(FilesIn(PluginFolderA()), files);
    for (const SeenBox& box : boxes().Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
}

// The host is asked for the section before every key, thirteen times a save; a host whose
// answer changes from one call to the next gets all keys in the section of its first answer.
TEST_F(SettingsSaveTest, ASaveAsksTheHostThirteenTimesAndKeepsToItsFirstAnswer) {
    InitAndCreate(1, 1);
    host().SetIndexDrift(1, 1);
    host().ClearCalls();
    SaveWithOk();
    // The read that opens the dialog is answered 1 to 13, the save 14 to 26.
    EXPECT_EQ(host().CallsOf("HostGetInstanceIndex").size(), 26u);
    std::string expected = "[Spacegauge14]\r\n";
    for (const IniEntry& entry : StoredKeys("Spacegauge14"))
        expected += entry.key + "=" + entry.value + "\r\n";
    EXPECT_EQ(ReadSettings(), expected);
    EXPECT_EQ(StoredKeys("Spacegauge14")[3].value, "C: $up%");
}

TEST_F(SettingsSaveTest, AUtf16FileStaysUtf16AndKeepsAnotherDockletsChineseLabel) {
    const std::string otherDocklet =
        Utf16File(u"[Spacegauge2]\r\nLabelText=\u4E2D\u6587 $up%\r\nDrive=d\r\n");
    const std::string original =
        otherDocklet + Utf16File(u"[Spacegauge1]\r\nLabelText=One\r\n").substr(2);
    WriteSettings(original);
    const Names files = FilesIn(PluginFolderA());
    InitAndCreate(1, 1);
    SaveWithOk();
    EXPECT_EQ(FilesIn(PluginFolderA()), files);

    const std::string saved = ReadSettings();
    EXPECT_EQ(saved.substr(0, otherDocklet.size()), otherDocklet);
    wchar_t label[64];
    GetPrivateProfileStringW(L"Spacegauge2", L"LabelText", L"", label, 64,
                             FromUtf8(SettingsPath()).c_str());
    EXPECT_EQ(std::wstring(label), L"\u4E2D\u6587 $up%");

    // What thirteen profile writes of the stored values make of the same file.
    const std::vector<IniEntry> stored = StoredKeys("Spacegauge1");
    EXPECT_EQ(stored[3].value, "One");
    WriteSettings(original);
    for (const IniEntry& entry : stored)
        WritePrivateProfileStringA("Spacegauge1", entry.key.c_str(), entry.value.c_str(),
                                   SettingsPath().c_str());
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, SettingsPath().c_str());
    EXPECT_EQ(ReadSettings(), saved);
}

TEST_F(SettingsSaveTest, AHiddenSystemFileStaysHiddenAndSystem) {
    WriteSettings("[Spacegauge1]\r\nLabelText=One\r\n");
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesA(SettingsPath().c_str(), attributes));
    const Names files = FilesIn(PluginFolderA());
    InitAndCreate();
    SaveWithOk();
    EXPECT_EQ(StoredKeys("Spacegauge1")[12].value, "Drive: C -  Free: $rgb.gb - Total: $tgb.gb")
        << "the section was not saved";
    EXPECT_EQ(GetFileAttributesA(SettingsPath().c_str()) & attributes, attributes);
    EXPECT_EQ(FilesIn(PluginFolderA()), files);
    EXPECT_TRUE(boxes().Boxes().empty());
}

TEST_F(SettingsSaveTest, ASaveTheFileSystemRefusesShowsTheBoxAndChangesNothing) {
    const std::string before = "[Spacegauge1]\r\nLabelText=One\r\n";
    const struct {
        const char* what;
        std::function<std::optional<ScopedHandle>()> refuse;
    } cases[] = {
        {"a read-only file",
         [] {
             SetFileAttributesA(SettingsPath().c_str(), FILE_ATTRIBUTE_READONLY);
             return std::nullopt;
         }},
        {"a file another program holds open and does not let go",
         [] {
             return ScopedHandle(CreateFileA(SettingsPath().c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
         }},
        {"a folder where the file should be",
         [] {
             DeleteFileA(SettingsPath().c_str());
             CreateDirectoryA(SettingsPath().c_str(), nullptr);
             return std::nullopt;
         }},
    };
    InitAndCreate();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetFileAttributesA(SettingsPath().c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteSettings(before);
        const std::optional<ScopedHandle> holder = c.refuse();
        const bool folder = GetFileAttributesA(SettingsPath().c_str()) & FILE_ATTRIBUTE_DIRECTORY;
        const Names files = FilesIn(PluginFolderA());
        boxes().Clear();
        SaveWithOk();

        ASSERT_TRUE(boxes().WaitFor(1, 30000)) << "no box";
        const std::vector<SeenBox> seen = boxes().Boxes();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, "Unable to write to " + SettingsPath());
        EXPECT_EQ(seen[0].caption, kWriterCaption);
        EXPECT_EQ(FilesIn(PluginFolderA()), files);
        if (folder) {
            EXPECT_TRUE(GetFileAttributesA(SettingsPath().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
            RemoveDirectoryA(SettingsPath().c_str());
        } else {
            EXPECT_EQ(ReadSettings(), before);
        }
    }
}

}  // namespace
}  // namespace refhost
