// The click handler as a dock sees it: the configured command goes through the shell to
// click_recorder.exe, which writes down the command line and arguments it was started with.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "recorder_log.h"
#include "shell_call_recorder.h"
#include "window_watcher.h"
#include "wine_test_support.h"

namespace refhost {
namespace {

class ClickTest : public PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        if (HasFatalFailure()) return;
        DeleteFileA(LogPath(Folder()).c_str());
        // The default command would start the file manager: every test names its own.
        UseCommand("");
        InitAndCreate(1, 1);
    }

    void TearDown() override {
        PluginTest::TearDown();
        DeleteFileA(LogPath(Folder()).c_str());
        if (!blankFolder_.empty()) {
            DeleteFileA(LogPath(blankFolder_).c_str());
            DeleteFileA((blankFolder_ + "click_recorder.exe").c_str());
            RemoveDirectoryA(blankFolder_.c_str());
        }
    }

    static std::string Folder() { return ToUtf8(ReferenceHost::HostFolder()); }
    static std::string Recorder() { return Folder() + "click_recorder.exe"; }
    static std::string LogPath(const std::string& folder) { return folder + "click_recorder.log"; }

    // A copy of the recorder in a folder whose name has a blank; returns the folder.
    std::string RecorderFolderWithBlank() {
        blankFolder_ = Folder() + "with blank\\";
        CreateDirectoryA(blankFolder_.c_str(), nullptr);
        EXPECT_TRUE(
            CopyFileA(Recorder().c_str(), (blankFolder_ + "click_recorder.exe").c_str(), FALSE));
        DeleteFileA(LogPath(blankFolder_).c_str());
        return blankFolder_;
    }

    // Writes the INI text of Command for instance 1, where "!!" stands for a double quote.
    void UseCommand(const std::string& iniValue) {
        WriteSettings("[Spacegauge1]\r\nCommand=" + iniValue + "\r\n");
    }

    // Writes the command and lets the plug-in read it, as the next draw does.
    void ReadCommand(const std::string& iniValue) {
        UseCommand(iniValue);
        host().Draw(1);
    }

    // Waits for the recorder's log in `folder`, then takes it away for the next case.
    static RecorderLog WaitForLog(const std::string& folder, DWORD milliseconds = 30000) {
        return TakeRecorderLog(FromUtf8(folder), milliseconds);
    }

  private:
    std::string blankFolder_;
};

using Args = std::vector<std::string>;

// A URL scheme of the tests' own, opened by the recorder with the whole URL as its argument.
// Wine looks schemes up under HKLM only (under HKCU\Software\Classes: 31, no association).
class TestUrlScheme {
  public:
    static constexpr const char* kKey = "Software\\Classes\\spacegauge-test";

    explicit TestUrlScheme(const std::string& program) {
        const std::string command = "\"" + program + "\" \"%1\"";
        registered_ = Set(kKey, "URL Protocol", "") &&
                      Set(std::string(kKey) + "\\shell\\open\\command", nullptr, command);
    }
    ~TestUrlScheme() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKey); }
    TestUrlScheme(const TestUrlScheme&) = delete;
    TestUrlScheme& operator=(const TestUrlScheme&) = delete;
    bool registered() const { return registered_; }

    // A URL of the scheme, exactly `length` characters long.
    static std::string Url(std::size_t length) {
        std::string url = "spacegauge-test://docklet/";
        const std::string fill = "path/0123456789?x=abc&y=";
        while (url.size() < length) url += fill[url.size() % fill.size()];
        url.resize(length);
        return url;
    }

  private:
    static bool Set(const std::string& key, const char* name, const std::string& value) {
        HKEY handle = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &handle, nullptr) != ERROR_SUCCESS)
            return false;
        const LONG result =
            RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
        RegCloseKey(handle);
        return result == ERROR_SUCCESS;
    }

    bool registered_ = false;
};

// Types a command into the settings dialog once it shows, over the text `shown`, and
// presses OK. The settings file cuts what it reads to 2047 characters; the dialog does not.
class CommandTyper {
  public:
    CommandTyper(std::string shown, std::string typed)
        : shown_(std::move(shown)),
          typed_(std::move(typed)),
          // Generous: only a hang runs out of it.
          watcher_(
              Titled(kSettingsTitle), [this](HWND dialog) { Type(dialog); }, 30000) {}
    bool Finish() {
        watcher_.Finish();
        return typed_ok_;
    }

  private:
    void Type(HWND dialog) {
        HWND edit = nullptr;
        FindEdit(dialog, &edit);
        if (edit && SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed_.c_str())))
            typed_ok_ = true;
        PostMessageA(dialog, WM_COMMAND, typed_ok_ ? IDOK : IDCANCEL, 0);
    }
    void FindEdit(HWND dialog, HWND* found) {
        struct Search {
            const std::string* text;
            HWND* found;
        } search{&shown_, found};
        EnumChildWindows(
            dialog,
            [](HWND child, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                char buffer[256] = {};
                GetWindowTextA(child, buffer, sizeof buffer);
                if (*s->text != buffer) return TRUE;
                *s->found = child;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
    }

    const std::string shown_, typed_;
    std::atomic<bool> typed_ok_{false};
    WhenWindowShows watcher_;  // last: its thread uses what is above
};

TEST_F(ClickTest, FileAndParametersReachTheProgram) {
    const std::string r = Recorder();
    const struct {
        std::string ini;  // "!!" is a double quote in memory
        Args args;
        std::string parameters;  // as the command line shows them after the quoted file
    } cases[] = {
        {"!!" + r + "!! -x !!a b!!", {"-x", "a b"}, R"( -x "a b")"},
        {"!!" + r + "!!-x", {"-x"}, " -x"},
        {"!!" + r + "!!", {}, ""},
        {"!!" + r + "!! !!x y!! z", {"x y", "z"}, R"( "x y" z)"},
        // The profile functions strip the outer quotes and keep the blanks and tabs inside.
        {"\" \t!!" + r + "!!\t  -x \t\"", {"-x"}, " -x"},
        {"!! \t" + r + "\t !! \t-x\t", {"-x"}, " -x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        ReadCommand(c.ini);
        ASSERT_TRUE(host().Click(0).ok());
        const RecorderLog log = WaitForLog(Folder());
        ASSERT_TRUE(log.written) << "the recorder did not run";
        EXPECT_EQ(log.args, c.args);
        EXPECT_EQ(log.cmdline, "\"" + r + "\"" + c.parameters);
    }
    EXPECT_TRUE(boxes().Boxes().empty());
}

TEST_F(ClickTest, PathWithABlankOpensQuotedOrWhole) {
    const std::string folder = RecorderFolderWithBlank();
    const std::string r = folder + "click_recorder.exe";
    const struct {
        std::string ini;
        Args args;
    } cases[] = {
        {"!!" + r + "!! -x !!a b!!", {"-x", "a b"}},
        {r, {}},  // unquoted: the whole command is one file name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        ReadCommand(c.ini);
        ASSERT_TRUE(host().Click(0).ok());
        const RecorderLog log = WaitForLog(folder);
        ASSERT_TRUE(log.written) << "the recorder did not run";
        EXPECT_EQ(log.args, c.args);
    }
}

TEST_F(ClickTest, UnquotedCommandIsOneFileNameEvenWithParameters) {
    ShellCallRecorder shell(host().module());
    ASSERT_TRUE(shell.installed());
    // "<recorder> -x" names no file, so nothing may start.
    ReadCommand(Recorder() + " -x");
    EXPECT_TRUE(host().Click(0).ok());
    ASSERT_TRUE(shell.WaitForCalls(1));
    EXPECT_EQ(shell.Calls()[0].file, Recorder() + " -x");
    EXPECT_EQ(shell.Calls()[0].result, SE_ERR_FNF);
    EXPECT_FALSE(FileExists(LogPath(Folder())));
    EXPECT_TRUE(boxes().Boxes().empty());
}

TEST_F(ClickTest, ArgumentIsIgnored) {
    ReadCommand("!!" + Recorder() + "!! -x");
    int local = 0;
    for (std::uintptr_t arg : {std::uintptr_t(0), std::uintptr_t(1), std::uintptr_t(0xFFFFFFFF),
                               reinterpret_cast<std::uintptr_t>(&local)}) {
        SCOPED_TRACE(arg);
        EXPECT_TRUE(host().Click(arg).ok());
        const RecorderLog log = WaitForLog(Folder());
        ASSERT_TRUE(log.written);
        EXPECT_EQ(log.args, Args{"-x"});
    }
}

TEST_F(ClickTest, UsesTheCommandOfTheSettingsReadLast) {
    const std::string r = Recorder();
    WriteSettings("[Spacegauge1]\r\nCommand=!!" + r + "!! one\r\n[Spacegauge2]\r\nCommand=!!" + r +
                  "!! two\r\n");
    host().SetInstance(2, 2);
    const struct {
        InstanceId drawn;
        const char* arg;
    } cases[] = {{1, "one"}, {2, "two"}, {1, "one"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        host().Draw(c.drawn);
        ASSERT_TRUE(host().Click(0).ok());
        const RecorderLog log = WaitForLog(Folder());
        ASSERT_TRUE(log.written);
        EXPECT_EQ(log.args, Args{c.arg});
    }

    // A changed file counts only once the plug-in has read it again.
    UseCommand("!!" + r + "!! changed");
    ASSERT_TRUE(host().Click(0).ok());
    EXPECT_EQ(WaitForLog(Folder()).args, Args{"one"});
}

TEST_F(ClickTest, EmptyOrBlankCommandOpensNothing) {
    ShellCallRecorder shell(host().module());
    ASSERT_TRUE(shell.installed());
    for (const char* ini : {"", "\"  \t  \"", "\"\t\""}) {
        SCOPED_TRACE(ini);
        ReadCommand(ini);
        EXPECT_TRUE(host().Click(0).ok());
        EXPECT_FALSE(WaitForLog(Folder(), 1500).written);
    }
    EXPECT_TRUE(shell.Calls().empty()) << "the shell was asked to open nothing";
    EXPECT_TRUE(boxes().Boxes().empty());
}

TEST_F(ClickTest, UnclosedQuoteKeepsItInTheFileAndStillReturnsTrue) {
    // The file is '"<recorder>' and the parameter 'x'; whether that opens is the shell's
    // business, but the click must come back with true and no box.
    ReadCommand("!!" + Recorder() + " x");
    EXPECT_TRUE(host().Click(0).ok());
    WaitForLog(Folder(), 2000);
    EXPECT_TRUE(boxes().Boxes().empty());
}

TEST_F(ClickTest, UrlsLongerThanMaxPathReachTheProgramWhole) {
    TestUrlScheme scheme(Recorder());
    ASSERT_TRUE(scheme.registered());
    ShellCallRecorder shell(host().module());
    ASSERT_TRUE(shell.installed());
    // Wine's shell puts the scheme's command together in 1024 characters (a longer one starts
    // the program without its argument), so the lengths stay well below that. The settings
    // file stores a URL as it is: an unquoted command is one file name.
    for (std::size_t length : {259, 260, 261, 600}) {
        SCOPED_TRACE(length);
        const std::string url = TestUrlScheme::Url(length);
        ReadCommand(url);
        ASSERT_TRUE(host().Click(0).ok());
        const RecorderLog log = WaitForLog(Folder());
        ASSERT_TRUE(log.written) << "the URL did not open the recorder within 5 s";
        EXPECT_EQ(log.args, Args{url});
    }
    EXPECT_TRUE(shell.WaitForCalls(4));
    EXPECT_EQ(shell.Calls().size(), 4u);
    EXPECT_TRUE(boxes().Boxes().empty());
}

TEST_F(ClickTest, EveryLengthOfCommandIsHandedToTheShell) {
    ShellCallRecorder shell(host().module());
    ASSERT_TRUE(shell.installed());
    const std::string r = Recorder();
    enum Answer { NotFound, Opened, OnlyRecorded };
    const struct {
        std::string ini;
        std::string file, parameters;
        Answer answer;
    } cases[] = {
        // Longer than MAX_PATH and not there: the shell answers "not found", nothing opens.
        {r + std::string(300, 'x'), r + std::string(300, 'x'), "", NotFound},
        {std::string(900, 'x'), std::string(900, 'x'), "", NotFound},
        // The longest value the settings file gives back, and one it cuts to that.
        {TestUrlScheme::Url(2047), TestUrlScheme::Url(2047), "", OnlyRecorded},
        {TestUrlScheme::Url(3000), TestUrlScheme::Url(2047), "", OnlyRecorded},
        // Parameters of any length went through before as well.
        {"!!" + r + "!! " + std::string(1900, 'p'), r, std::string(1900, 'p'), Opened},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini.size());
        ReadCommand(c.ini);
        const std::size_t before = shell.Calls().size();
        ASSERT_TRUE(host().Click(0).ok());
        ASSERT_TRUE(shell.WaitForCalls(before + 1));
        const std::vector<ShellCall> calls = shell.Calls();
        ASSERT_EQ(calls.size(), before + 1);
        const ShellCall& call = calls.back();
        EXPECT_EQ(call.verb, "open");
        EXPECT_EQ(call.file, c.file);
        EXPECT_EQ(call.parameters, c.parameters);
        EXPECT_EQ(call.show, SW_SHOWNORMAL);
        EXPECT_EQ(call.forwarded, c.answer != OnlyRecorded);
        if (c.answer == NotFound) EXPECT_EQ(call.result, SE_ERR_FNF);
        if (c.answer == Opened) {
            EXPECT_GT(call.result, 32);
            EXPECT_EQ(WaitForLog(Folder()).args, Args{c.parameters});
        }
    }
    EXPECT_TRUE(boxes().Boxes().empty());
}

TEST_F(ClickTest, UrlOfTheLongestLengthWindowsOpensComesFromTheDialogWhole) {
    ShellCallRecorder shell(host().module());
    ASSERT_TRUE(shell.installed());
    for (std::size_t length : {std::size_t(2083), std::size_t(5000)}) {
        SCOPED_TRACE(length);
        const std::string url = TestUrlScheme::Url(length);
        ReadCommand("before");
        CommandTyper typer("before", url);
        ASSERT_TRUE(host().Edit(1).ok());
        ASSERT_TRUE(typer.Finish()) << "no dialog with the command \"before\" showed";
        const std::size_t before = shell.Calls().size();
        ASSERT_TRUE(host().Click(0).ok());
        ASSERT_TRUE(shell.WaitForCalls(before + 1));
        const std::vector<ShellCall> calls = shell.Calls();
        EXPECT_EQ(calls.back().file, url);
        EXPECT_EQ(calls.back().parameters, "");
    }
    EXPECT_TRUE(boxes().Boxes().empty());
}

}  // namespace
}  // namespace refhost
