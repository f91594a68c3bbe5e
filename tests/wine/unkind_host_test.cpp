// Docks that are not polite: a drive that answers late, redraw requests answered with a
// SendMessage to the dock's own thread, and calls made from inside the plug-in's modal loops,
// finalization included. Whatever comes, every call returns, nothing deadlocks, and no host
// service is called after Q_Finalization has returned. The slow-drive tests need the
// exact-figure volume named in SPACEGAUGE_TEST_VOLUME (tests/harness/volumes/volumes.sh).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include "wine_test_support.h"
#include "wine_waits.h"

namespace refhost {
namespace {

constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;
constexpr DWORD kLateMs = 6000;  // how late the slow drive answers

bool Finalizes(NestedCall call) {
    return call == NestedCall::Finalize || call == NestedCall::FinalizeAndUnload;
}

class UnkindHostTest : public PluginTest {
  protected:
    void TearDown() override {
        PluginTest::TearDown();
        // A late query keeps the library loaded until it ends; the next test must load it
        // afresh. One unloaded from inside a loop of its own stays, for good.
        if (unloadedInsideALoop_) return;
        for (int i = 0; i < 200 && GetModuleHandleW(L"Spacegauge.dll"); ++i) Sleep(50);
    }

    void NoteNestedCall(NestedCall call) {
        unloadedInsideALoop_ |= call == NestedCall::FinalizeAndUnload;
    }

    void ExpectNoServiceCallAfterFinalization() {
        EXPECT_EQ(host().callsAfterFinalization(), 0)
            << "host services called after Q_Finalization";
    }

  private:
    bool unloadedInsideALoop_ = false;
};

// ---- Redraw requests answered synchronously ------------------------------------------------

TEST_F(UnkindHostTest, FinalizationWithASynchronousRequestInFlightReturns) {
    WriteSettings("[Spacegauge1]\r\nUpdate=1\r\nCommand=\r\n");
    InitAndCreate();
    host().SetSynchronousRedraw(true, 300);
    ASSERT_TRUE(ProvokeRequestInFlight(1)) << "the refresh thread asked for no redraw";
    const LARGE_INTEGER start = Now();
    HandlerResult result;
    {
        const HangWatchdog watchdog("Q_Finalization with a request in flight", 30000);
        result = host().Finalize();
    }
    const double ms = MillisecondsSince(start);
    std::cout << "[ measured ] Q_Finalization with a synchronous request in flight: " << ms
              << " ms\n";
    EXPECT_TRUE(result.ok());
    Sleep(1500);  // a thread left behind would ask again within its one-second cycle
    ExpectNoServiceCallAfterFinalization();
    EXPECT_TRUE(boxes().Boxes().empty());
}

TEST_F(UnkindHostTest, ARestartOfTheInstanceWithASynchronousRequestInFlightReturns) {
    WriteSettings("[Spacegauge1]\r\nUpdate=1\r\nCommand=\r\n");
    InitAndCreate();
    host().SetSynchronousRedraw(true, 300);
    ASSERT_TRUE(ProvokeRequestInFlight(1));
    {
        const HangWatchdog watchdog("a second Q_OnCreate with a request in flight", 30000);
        EXPECT_TRUE(host().Create(1).ok());
    }
    // The restarted schedule still works: a change brings a request from the new thread.
    host().ClearCalls();
    EXPECT_TRUE(ProvokeRequestInFlight(1));
    const HangWatchdog watchdog("Q_Finalization", 30000);
    EXPECT_TRUE(host().Finalize().ok());
    ExpectNoServiceCallAfterFinalization();
}

TEST_F(UnkindHostTest, ConfigureDrawsNestedWhenTheRedrawIsAnsweredAtOnce) {
    WriteSettings("[Spacegauge1]\r\nCommand=\r\n");
    InitAndCreate();
    host().SetSynchronousRedraw(true);
    DialogPresser cancel(IDCANCEL);
    const HandlerResult result = host().Edit(1);
    ASSERT_TRUE(cancel.Finish()) << "the settings dialog never showed";
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(host().redrawsServed(), 1) << "the redraw request drew inside Q_OnEdit";
    EXPECT_EQ(host().CallsOf("HostSetCaption").size(), 2u) << "creation, then the nested draw";
}

TEST_F(UnkindHostTest, ASecondInitializationWithASynchronousRequestInFlightReturns) {
    WriteSettings("[Spacegauge1]\r\nUpdate=1\r\nCommand=\r\n");
    InitAndCreate();
    // In flight long enough that the second initialization meets the request still waiting.
    host().SetSynchronousRedraw(true, 1500);
    ASSERT_TRUE(ProvokeRequestInFlight(1));
    {
        const HangWatchdog watchdog("a second Q_Initialization with a request in flight", 30000);
        EXPECT_TRUE(host().Initialize().ok());
    }
    // Retiring the state before waited for its refresh thread no longer than its bound; the
    // request that thread left in flight is answered by the dock's own loop.
    EXPECT_TRUE(PumpUntil([&] { return host().redrawsServed() == 1; }));
    // The new state works: its docklet's refresh thread asks too.
    ASSERT_TRUE(host().Create(1).ok());
    EXPECT_TRUE(ProvokeRequestInFlight(1));
    {
        const HangWatchdog watchdog("Q_Finalization", 30000);
        EXPECT_TRUE(host().Finalize().ok());
    }
    host().Unload();
    EXPECT_TRUE(LibraryLeaves()) << "a thread of ours still holds the library";
    ExpectNoServiceCallAfterFinalization();
    EXPECT_TRUE(boxes().Boxes().empty());
}

// The dock answers a redraw request with a SendMessage to its own thread and, in that answer,
// makes another call: the refresh thread that asked waits for the answer all the while.
struct AnswerCase {
    const char* name;
    NestedCall call;
};

void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class CallInsideASynchronousAnswer : public UnkindHostTest,
                                     public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(CallInsideASynchronousAnswer, ReturnsAndLeavesNoThreadBehind) {
    const AnswerCase& c = GetParam();
    WriteSettings("[Spacegauge1]\r\nUpdate=1\r\nCommand=\r\n");
    InitAndCreate();
    // The request waits long enough before it is sent that the dock's own loop answers it,
    // not a wait inside one of the draws that provoke it.
    host().SetSynchronousRedraw(true, 1500);
    host().AnswerNextRedrawWith(c.call, 1);
    ASSERT_TRUE(ProvokeRequestInFlight(1)) << "the refresh thread asked for no redraw";
    {
        const HangWatchdog watchdog("a call inside the synchronous answer", 30000);
        ASSERT_TRUE(host().PumpUntilAnswerCallReturned(30000)) << "the request was never sent";
    }
    const NestedCallRecord answer = host().NestedCalls().at(0);
    EXPECT_TRUE(answer.result.ok());
    EXPECT_EQ(answer.depth, 1) << "made from the dock's own loop";
    if (c.call == NestedCall::Draw) EXPECT_TRUE(answer.bitmap);
    if (!Finalizes(c.call)) {
        // The docklet goes on; after a new initialization it is created anew, as a dock would.
        if (c.call == NestedCall::Initialize) ASSERT_TRUE(host().Create(1).ok());
        EXPECT_TRUE(ProvokeRequestInFlight(1)) << "the docklet's refresh thread asks again";
        const HangWatchdog watchdog("Q_Finalization", 30000);
        EXPECT_TRUE(host().Finalize().ok());
    }
    host().Unload();
    EXPECT_TRUE(LibraryLeaves()) << "a thread of ours still holds the library";
    ExpectNoServiceCallAfterFinalization();
    EXPECT_TRUE(boxes().Boxes().empty());
    std::cout << "[ measured ] " << NestedCallName(c.call) << " inside a synchronous answer took "
              << answer.milliseconds << " ms\n";
}

const AnswerCase kInsideAnswer[] = {
    {"Draw", NestedCall::Draw},
    {"Finalize", NestedCall::Finalize},
    {"FinalizeAndUnload", NestedCall::FinalizeAndUnload},
    {"Initialize", NestedCall::Initialize},
    {"Create", NestedCall::Create},
};

INSTANTIATE_TEST_SUITE_P(Calls, CallInsideASynchronousAnswer, ::testing::ValuesIn(kInsideAnswer),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Calls from inside the plug-in's modal loops -------------------------------------------

struct NestedCase {
    const char* name;
    NestedCall call;
    bool returns;             // the nested call's result
    bool dialogStaysOpen;     // until the test cancels it
    const char* expectedBox;  // the one message box the nested call shows, or nullptr
};

void PrintTo(const NestedCase& c, std::ostream* out) {
    *out << c.name;
}

class NestedInSettingsDialog : public UnkindHostTest,
                               public ::testing::WithParamInterface<NestedCase> {};

TEST_P(NestedInSettingsDialog, ReturnsAndLeavesTheOuterConfigureWhole) {
    const NestedCase& c = GetParam();
    NoteNestedCall(c.call);
    const std::string settings = "[Spacegauge1]\r\nCommand=\r\nLabelSize=30\r\n";
    WriteSettings(settings);
    InitAndCreate();
    std::atomic<bool> nestedReturned{false};
    WhenWindowShows dialog(DialogTitled(kSettingsTitle), [&](HWND window) {
        host().PostNestedCall(c.call, 1, "the settings dialog");
        nestedReturned = host().WaitForNestedCalls(1, 20000);
        if (c.dialogStaysOpen) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    HandlerResult outer;
    {
        const HangWatchdog watchdog("Q_OnEdit", 60000);
        outer = host().Edit(1);
    }
    ASSERT_TRUE(dialog.Finish()) << "the settings dialog never showed";
    ASSERT_TRUE(nestedReturned) << "the nested call did not return while the dialog ran";
    const NestedCallRecord nested = host().NestedCalls().at(0);
    EXPECT_EQ(nested.depth, 2) << "the call ran inside Q_OnEdit";
    EXPECT_EQ(nested.result.ok(), c.returns);
    EXPECT_TRUE(outer.ok()) << "the outer configure ran to its end";
    EXPECT_EQ(ReadSettings(), settings) << "Cancel writes nothing";
    const HWND window = FindWindowA(nullptr, "Spacegauge Settings");
    if (Finalizes(c.call)) {
        EXPECT_EQ(window, nullptr) << "the form is freed once the outer call has returned";
    } else {
        EXPECT_FALSE(window && IsWindowVisible(window));
    }
    const auto seen = boxes().Boxes();
    if (c.expectedBox) {
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].caption, "SpacegaugeSrc.Q_OnEdit");
        EXPECT_EQ(seen[0].text, c.expectedBox);
    } else {
        EXPECT_TRUE(seen.empty());
    }
    if (Finalizes(c.call)) {
        EXPECT_TRUE(host().CallsOf("HostRequestRedraw").empty())
            << "no redraw request once the dock has finalized the plug-in";
        ExpectNoServiceCallAfterFinalization();
    }
    std::cout << "[ measured ] nested " << NestedCallName(c.call) << " inside the dialog took "
              << nested.milliseconds << " ms\n";
}

const NestedCase kInDialog[] = {
    {"Draw", NestedCall::Draw, true, true, nullptr},
    {"Click", NestedCall::Click, true, true, nullptr},
    {"Configure", NestedCall::Configure, false, true, "Cannot make a visible window modal"},
    // The state before is retired with its session: its dialog ends as Cancel, since its OK
    // could no longer be stored through the dock.
    {"Initialize", NestedCall::Initialize, true, false, nullptr},
    {"Finalize", NestedCall::Finalize, true, false, nullptr},
    {"FinalizeAndUnload", NestedCall::FinalizeAndUnload, true, false, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Calls, NestedInSettingsDialog, ::testing::ValuesIn(kInDialog),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnkindHostTest, ANestedDrawLeavesTheOuterDrawItsOwnInstance) {
    ASSERT_TRUE(host().Initialize().ok());
    host().SetInstance(1, 1);
    host().SetInstance(2, 2);
    WriteSettings("[Spacegauge1]\r\nDockletCaption=one\r\n");
    host().Draw(1);
    ASSERT_EQ(host().Caption(1), L"one");
    // Now instance 1 has a bad value ahead of its caption: its read stops there with a box,
    // keeping the caption it read before, and the dock draws instance 2 from inside the box's
    // loop. The outer draw must still draw with instance 1's settings.
    WriteSettings(
        "[Spacegauge1]\r\nUpdate=bad\r\nDockletCaption=one\r\n"
        "[Spacegauge2]\r\nDockletCaption=two\r\n");
    boxes().SetBeforeAnswer([this](const SeenBox& box) {
        host().PostNestedCall(NestedCall::Draw, 2, "the box " + box.caption);
    });
    HandlerResult result;
    HostBitmap bitmap = host().Draw(1, &result);
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(bitmap);
    ASSERT_EQ(host().NestedCalls().size(), 1u);
    EXPECT_TRUE(host().NestedCalls()[0].bitmap);
    EXPECT_EQ(host().Caption(2), L"two");
    EXPECT_EQ(host().Caption(1), L"one") << "the outer draw kept its own instance's settings";
}

TEST_F(UnkindHostTest, ABoxThatIsShowingIsNotOpenedAgainByNestedDraws) {
    WriteSettings("[Spacegauge1]\r\nLabelSize=bad\r\n");
    InitAndCreate();  // the read at creation shows the first box
    boxes().Clear();
    int posted = 0;
    boxes().SetBeforeAnswer([this, &posted](const SeenBox& box) {
        for (; posted < 3; ++posted) host().PostNestedCall(NestedCall::Draw, 1, box.caption);
    });
    HandlerResult result;
    host().Draw(1, &result);
    EXPECT_TRUE(result.ok());
    const auto nested = host().NestedCalls();
    ASSERT_EQ(nested.size(), 3u);
    for (const NestedCallRecord& n : nested) {
        EXPECT_TRUE(n.result.ok());
        EXPECT_TRUE(n.bitmap) << "a nested draw still draws";
        EXPECT_EQ(n.depth, 2);
    }
    const auto seen = boxes().Boxes();
    ASSERT_EQ(seen.size(), 1u) << "one box for the outer draw, none for the nested ones";
    EXPECT_EQ(seen[0].caption, "TilvaneSrc.Q_ReadSettings");
    EXPECT_EQ(seen[0].text, "'bad' is not a valid integer value");
}

// The box of a draw whose settings read stops at a bad value.
class NestedInErrorBox : public UnkindHostTest, public ::testing::WithParamInterface<NestedCase> {};

TEST_P(NestedInErrorBox, ReturnsAndTheOuterDrawEndsAsItShould) {
    const NestedCase& c = GetParam();
    NoteNestedCall(c.call);
    WriteSettings("[Spacegauge1]\r\nUpdate=bad\r\nCommand=\r\n");
    InitAndCreate();
    boxes().Clear();
    boxes().SetBeforeAnswer([this, &c](const SeenBox& box) {
        if (box.caption == "TilvaneSrc.Q_ReadSettings")
            host().PostNestedCall(c.call, 1, "the box \"" + box.caption + "\"");
    });
    // A nested configure shows the dialog inside the box; the user cancels it.
    DialogPresser cancel(IDCANCEL);
    HandlerResult outer;
    HostBitmap bitmap;
    {
        const HangWatchdog watchdog("Q_OnDraw", 60000);
        bitmap = host().Draw(1, &outer);
    }
    cancel.Finish();
    EXPECT_TRUE(outer.ok());
    ASSERT_EQ(host().NestedCalls().size(), 1u);
    const NestedCallRecord nested = host().NestedCalls()[0];
    EXPECT_EQ(nested.depth, 2) << "the call ran inside Q_OnDraw";
    EXPECT_EQ(nested.result.ok(), c.returns);
    if (c.call == NestedCall::Draw) EXPECT_TRUE(nested.bitmap);
    // Finalized or initialized anew under it, the outer draw belongs to a session that has
    // ended: it hands over nothing and calls the dock no more.
    EXPECT_EQ(bool(bitmap), !Finalizes(c.call) && c.call != NestedCall::Initialize);
    ExpectNoServiceCallAfterFinalization();
    const auto seen = boxes().Boxes();
    ASSERT_EQ(seen.size(), 1u) << "the nested call opened no second box of the read";
    EXPECT_EQ(seen[0].text, "'bad' is not a valid integer value");
    std::cout << "[ measured ] nested " << NestedCallName(c.call) << " inside an error box took "
              << nested.milliseconds << " ms\n";
}

const NestedCase kInErrorBox[] = {
    {"Draw", NestedCall::Draw, true, false, nullptr},
    {"Click", NestedCall::Click, true, false, nullptr},
    {"Configure", NestedCall::Configure, true, false, nullptr},
    {"Initialize", NestedCall::Initialize, true, false, nullptr},
    {"Finalize", NestedCall::Finalize, true, false, nullptr},
    {"FinalizeAndUnload", NestedCall::FinalizeAndUnload, true, false, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Calls, NestedInErrorBox, ::testing::ValuesIn(kInErrorBox),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnkindHostTest, AConfigureFromInsideAnotherConfiguresReadIsRefused) {
    WriteSettings("[Spacegauge1]\r\nUpdate=bad\r\nCommand=\r\n");
    InitAndCreate();
    boxes().Clear();
    boxes().SetBeforeAnswer([this](const SeenBox& box) {
        if (box.caption == "TilvaneSrc.Q_ReadSettings")
            host().PostNestedCall(NestedCall::Configure, 1, "the read's box");
    });
    DialogPresser cancel(IDCANCEL);
    const HandlerResult outer = host().Edit(1);
    EXPECT_TRUE(cancel.Finish()) << "the outer configure went on to its dialog";
    EXPECT_TRUE(outer.ok());
    ASSERT_EQ(host().NestedCalls().size(), 1u);
    EXPECT_FALSE(host().NestedCalls()[0].result.ok());
    const auto seen = boxes().Boxes();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, "TilvaneSrc.Q_ReadSettings");
    EXPECT_EQ(seen[1].caption, "SpacegaugeSrc.Q_OnEdit");
    EXPECT_EQ(seen[1].text, "Cannot make a visible window modal");
}

TEST_F(UnkindHostTest, ConfigureFromFormShowsErrorBoxGetsTheVisibleWindowBox) {
    // An icon that is no picture: FormShow reports it in the platform's standard box, and
    // the dock calls Q_OnEdit again from inside that box.
    const std::string icon = PluginFolderA() + "broken.png";
    WriteFile(icon, "not a picture");
    WriteSettings("[Spacegauge1]\r\nCommand=\r\nIconSource=" + icon + "\r\n");
    InitAndCreate();
    boxes().SetBeforeAnswer([this](const SeenBox& box) {
        if (box.caption == "Spacegauge")
            host().PostNestedCall(NestedCall::Configure, 1, "FormShow's error box");
    });
    DialogPresser cancel(IDCANCEL);
    const HandlerResult outer = host().Edit(1);
    cancel.Finish();
    DeleteFileA(icon.c_str());
    EXPECT_TRUE(outer.ok());
    ASSERT_EQ(host().NestedCalls().size(), 1u);
    EXPECT_FALSE(host().NestedCalls()[0].result.ok());
    const auto seen = boxes().Boxes();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, "Spacegauge");
    EXPECT_EQ(seen[1].caption, "SpacegaugeSrc.Q_OnEdit");
    EXPECT_EQ(seen[1].text, "Cannot make a visible window modal");
}

// A dialog of the system's that the settings dialog runs with a loop of its own.
struct SystemDialog {
    const char* name;
    WindowMatch window;
    void (*open)(HWND settingsDialog);
};

// "Change", as a click would (the first control id of the form's table).
void OpenFileDialog(HWND settingsDialog) {
    PostMessageW(settingsDialog, WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), 0);
}

// ColorBox1 in GroupBox2 (ids: 100 + the row of the form's table), then "Custom..." chosen in
// its open list, as the keyboard does it.
void OpenColourDialog(HWND settingsDialog) {
    const HWND colours = GetDlgItem(GetDlgItem(settingsDialog, 107), 114);
    PostMessageW(settingsDialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(colours), TRUE);
    for (const WPARAM key : {VK_F4, VK_HOME, VK_RETURN}) PostMessageW(colours, WM_KEYDOWN, key, 0);
}

const SystemDialog kSystemDialogs[] = {
    {"FileDialog", AnyDialogBut({kSettingsTitle}), &OpenFileDialog},
    {"ColourDialog", DialogTitled(L"Color"), &OpenColourDialog},
};
void PrintTo(const SystemDialog& dialog, std::ostream* out) {
    *out << dialog.name;
}

class NestedInSystemDialog
    : public UnkindHostTest,
      public ::testing::WithParamInterface<std::tuple<SystemDialog, NestedCase>> {};

TEST_P(NestedInSystemDialog, ReturnsAndBothDialogsEndAsTheyShould) {
    const auto& [system, c] = GetParam();
    NoteNestedCall(c.call);
    const std::string settings = "[Spacegauge1]\r\nCommand=\r\n";
    WriteSettings(settings);
    InitAndCreate();
    std::atomic<HWND> settingsDialog{nullptr};
    WhenWindowShows dialog(DialogTitled(kSettingsTitle), [&](HWND window) {
        settingsDialog = window;
        system.open(window);
    });
    std::atomic<bool> nestedReturned{false};
    WhenWindowShows systemDialog(system.window, [&](HWND window) {
        host().PostNestedCall(c.call, 1, system.name);
        nestedReturned = host().WaitForNestedCalls(1, 20000);
        if (!c.dialogStaysOpen) return;
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        for (int i = 0; i < 500 && IsWindow(window) && IsWindowVisible(window); ++i) Sleep(10);
        PostMessageW(settingsDialog.load(), WM_COMMAND, IDCANCEL, 0);
    });
    HandlerResult outer;
    {
        const HangWatchdog watchdog("Q_OnEdit", 60000);
        outer = host().Edit(1);
    }
    ASSERT_TRUE(dialog.Finish());
    ASSERT_TRUE(systemDialog.Finish()) << system.name << " never showed";
    ASSERT_TRUE(nestedReturned);
    const NestedCallRecord nested = host().NestedCalls().at(0);
    EXPECT_EQ(nested.result.ok(), c.returns);
    EXPECT_EQ(nested.depth, 2);
    EXPECT_TRUE(outer.ok());
    EXPECT_EQ(ReadSettings(), settings);
    ExpectNoServiceCallAfterFinalization();
    const auto seen = boxes().Boxes();
    if (c.expectedBox) {
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, c.expectedBox);
    } else {
        EXPECT_TRUE(seen.empty());
    }
    std::cout << "[ measured ] nested " << NestedCallName(c.call) << " inside " << system.name
              << " took " << nested.milliseconds << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(Calls, NestedInSystemDialog,
                         ::testing::Combine(::testing::ValuesIn(kSystemDialogs),
                                            ::testing::ValuesIn(kInDialog)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

// ---- A drive that answers late -------------------------------------------------------------

// The exact-figure test volume, made to answer every statfs only after a delay.
//
// Wine's server looks at a file system (fstatfs) when it first opens a file on it, and stops
// every thread of every program while it waits. A real system stops only the thread that
// asks the slow drive. So the volume is kept open here from before it turns slow to the end,
// and only the queries themselves meet the delay, as on Windows.
class SlowVolume {
  public:
    explicit SlowVolume(char letter)
        : letter_(letter),
          held_(CreateFileA((std::string(1, letter) + ":\\").c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
    ~SlowVolume() {
        Set(14 * kGiB, 5 * kGiB / 2, 0);
        if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
    }
    SlowVolume(const SlowVolume&) = delete;
    SlowVolume& operator=(const SlowVolume&) = delete;

    char letter() const { return letter_; }
    bool Set(std::int64_t total, std::int64_t free, DWORD delayMs) {
        std::ofstream out(std::string(1, letter_) + ":\\figures",
                          std::ios::binary | std::ios::trunc);
        out << total << ' ' << free << ' ' << delayMs;
        out.close();
        return bool(out);
    }

  private:
    char letter_;
    HANDLE held_;
};

class SlowDriveTest : public UnkindHostTest {
  protected:
    void SetUp() override {
        UnkindHostTest::SetUp();
        if (HasFatalFailure()) return;
        const char* letter = std::getenv("SPACEGAUGE_TEST_VOLUME");
        if (!letter || !*letter) GTEST_SKIP() << "SPACEGAUGE_TEST_VOLUME is not set";
        volume_ = std::make_unique<SlowVolume>(letter[0]);
        ASSERT_TRUE(volume_->Set(14 * kGiB, 5 * kGiB / 2, kLateMs));
    }
    void TearDown() override {
        volume_.reset();
        UnkindHostTest::TearDown();
    }

    std::string DriveSection(const std::string& more = "") const {
        return "[Spacegauge1]\r\nDrive=" + std::string(1, volume_->letter()) +
               "\r\nLabelText=$rgb.\r\nDockletCaption=$tgb. GB\r\nCommand=\r\n" + more;
    }

    std::unique_ptr<SlowVolume> volume_;
};

TEST_F(SlowDriveTest, ADrawWaitsBrieflyThenTheLateAnswerBringsARedraw) {
    WriteSettings(DriveSection("Update=60\r\n"));
    ASSERT_TRUE(host().Initialize().ok());
    host().SetInstance(1, 1);
    const LARGE_INTEGER start = Now();
    HandlerResult result;
    HostBitmap first = host().Draw(1, &result);
    const double ms = MillisecondsSince(start);
    std::cout << "[ measured ] one draw with a drive that answers after " << kLateMs
              << " ms: " << ms << " ms\n";
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(first);
    EXPECT_LT(ms, 3000.0) << "the draw waited for the drive";
    EXPECT_EQ(host().Caption(1), L"0 GB") << "no figures seen yet: zeros";

    // The refresh thread notices the answer that corrects what was drawn, whatever Update says.
    ASSERT_TRUE(host().Create(1).ok());
    host().ClearCalls();
    for (int i = 0; i < 300 && host().CallsOf("HostRequestRedraw").empty(); ++i) host().Pump(50);
    const auto requests = host().CallsOf("HostRequestRedraw");
    ASSERT_EQ(requests.size(), 1u) << "no redraw request once the drive answered";
    EXPECT_FALSE(requests[0].onHostThread);
    host().Pump(200);
    EXPECT_EQ(host().Caption(1), L"14 GB") << "the redraw shows the figures that came late";
    EXPECT_TRUE(boxes().Boxes().empty());
}

TEST_F(SlowDriveTest, FinalizationReturnsPromptlyWhileAQueryHangs) {
    WriteSettings(DriveSection("Update=1\r\n"));
    InitAndCreate();
    host().Draw(1);  // a query of the drive is outstanding now, and stays so for seconds
    const LARGE_INTEGER start = Now();
    EXPECT_TRUE(host().Finalize().ok());
    const double ms = MillisecondsSince(start);
    std::cout << "[ measured ] Q_Finalization while a query hangs for " << kLateMs << " ms: " << ms
              << " ms\n";
    EXPECT_LT(ms, 3000.0);
    // The query's thread holds the library: the dock's FreeLibrary leaves it loaded until the
    // query ends, and then it goes.
    host().Unload();
    EXPECT_NE(GetModuleHandleW(L"Spacegauge.dll"), nullptr) << "unloaded under a running query";
    for (int i = 0; i < 300 && GetModuleHandleW(L"Spacegauge.dll"); ++i) Sleep(50);
    EXPECT_EQ(GetModuleHandleW(L"Spacegauge.dll"), nullptr) << "still loaded after the answer";
    ExpectNoServiceCallAfterFinalization();
}

TEST_F(SlowDriveTest, ADriveThatHangsCostsOneOutstandingQueryNotAThreadPerDraw) {
    WriteSettings(DriveSection());
    ASSERT_TRUE(host().Initialize().ok());
    host().SetInstance(1, 1);
    host().Draw(1);  // starts the one query, then gives up on it
    const int threads = ThreadCount();
    const LARGE_INTEGER start = Now();
    for (int i = 0; i < 20; ++i) {
        HandlerResult result;
        EXPECT_TRUE(host().Draw(1, &result));
        EXPECT_TRUE(result.ok());
    }
    std::cout << "[ measured ] 20 more draws while the query hangs: " << MillisecondsSince(start)
              << " ms\n";
    EXPECT_LE(ThreadCount(), threads) << "a draw started another query of the same drive";
}

TEST_F(SlowDriveTest, TheSettingsDialogOpensPromptlyAndStillListsTheLateDrive) {
    WriteSettings(DriveSection());
    InitAndCreate();
    std::atomic<double> shownAfter{0};
    std::string listed;
    const LARGE_INTEGER start = Now();
    WhenWindowShows dialog(DialogTitled(kSettingsTitle), [&](HWND window) {
        shownAfter = MillisecondsSince(start);
        const HWND drives = GetDlgItem(GetDlgItem(window, 106), 113);
        const int count = int(SendMessageW(drives, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[256] = {};
            SendMessageA(drives, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            listed += std::string(text) + "|";
        }
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(host().Edit(1).ok());
    ASSERT_TRUE(dialog.Finish());
    std::cout << "[ measured ] the settings dialog showed after " << shownAfter
              << " ms with a drive that answers after " << kLateMs << " ms; drives: " << listed
              << "\n";
    EXPECT_LT(shownAfter, 3000.0);
    const std::string late = std::string(1, char(std::tolower(volume_->letter()))) + ":|";
    EXPECT_NE(listed.find(late), std::string::npos) << "the late drive is listed by its letter";
}

TEST_F(SlowDriveTest, QueriesLeaveTheProcessErrorModeAsTheHostSetIt) {
    const UINT hostMode = SEM_NOGPFAULTERRORBOX;
    const UINT before = SetErrorMode(hostMode);
    WriteSettings(DriveSection());
    InitAndCreate();
    host().Draw(1);  // the query now hangs on its own thread
    EXPECT_EQ(SetErrorMode(hostMode), hostMode) << "changed while a query runs";
    DialogPresser cancel(IDCANCEL);
    EXPECT_TRUE(host().Edit(1).ok());
    cancel.Finish();
    EXPECT_EQ(SetErrorMode(before), hostMode) << "changed by the drive list";
}

// ---- A dock that unloads the library without finalizing it ---------------------------------

TEST_F(UnkindHostTest, UnloadingWithoutFinalizationNeitherHangsNorCrashes) {
    WriteSettings("[Spacegauge1]\r\nUpdate=1\r\nCommand=\r\n");
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    const std::wstring picture = std::wstring(temp) + L"spacegauge_unloaded.png";
    // The last one has no refresh thread, but the dialog's window and the icon's layer.
    for (const std::wstring& steps : {std::wstring(L"create:1:1 wait:1500"),
                                      std::wstring(L"create:1:1 syncredraw:300 wait:1500"),
                                      L"draw:1:" + picture + L" edit:1 wait:500"}) {
        SCOPED_TRACE(ToUtf8(steps));
        const ProgramRun run = RunProgramBeside(
            L"refhost.exe",
            std::wstring(L"--test init rect:1:128x128 ") + steps + L" unload wait:2500", 60000);
        std::cout << run.output;
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(run.ended) << "the dock hung";
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_NE(run.output.find("unload took"), std::string::npos);
    }
    DeleteFileW(picture.c_str());
}

}  // namespace
}  // namespace refhost
