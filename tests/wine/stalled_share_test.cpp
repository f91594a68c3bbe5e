// A share that has gone away, as Windows shows it: every call of the plug-in that names the
// share waits in the calling thread, and only there (tests/harness/slow_share.h). The dock's thread
// must never be that thread: not for the icon, the dialog's preview and file dialog, a click,
// or the figures of a drive that answers late. Whether a thread waited is told by the calls the
// share recorded with their threads, and by sent messages that only a waiting thread dispatches;
// no test here measures time.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "allocation_failure.h"
#include "entry_redirect.h"
#include "import_patch.h"
#include "label/disk_query.h"
#include "png_writer.h"
#include "slow_share.h"
#include "wine_test_support.h"
#include "wine_waits.h"

namespace refhost {
namespace {

constexpr char kLetter = 'S';
constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;
constexpr std::uint32_t kRed = 0xFFFF0000;
// Long enough for a draw to give up on the share, short enough for the suite.
constexpr DWORD kStallMs = 3000;

class StalledShareTest : public PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = ReferenceHost::HostFolder() + L"stalled_share\\";
        CreateDirectoryW(folder_.c_str(), nullptr);
        Pixels red;
        red.width = red.height = 16;
        red.argb.assign(16 * 16, kRed);
        ASSERT_TRUE(SavePng(BitmapFromPixels(red).get(), folder_ + L"icon.png"));
        ASSERT_TRUE(CopyFileW((ReferenceHost::HostFolder() + L"click_recorder.exe").c_str(),
                              (folder_ + L"click_recorder.exe").c_str(), FALSE));
        DeleteFileW((folder_ + L"click_recorder.log").c_str());
    }

    void TearDown() override {
        PluginTest::TearDown();
        // A call that was stalled keeps the library loaded until it has gone on.
        for (int i = 0; i < 200 && GetModuleHandleW(L"Spacegauge.dll"); ++i) Sleep(50);
        for (const wchar_t* name : {L"icon.png", L"click_recorder.exe", L"click_recorder.log"})
            DeleteFileW((folder_ + name).c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    // Set up before Q_Initialization, while no thread asks a volume for its figures.
    SlowShare& Share(DWORD delayMs = kStallMs) {
        return host().SetSlowShare(kLetter, folder_, delayMs);
    }
    std::size_t TouchesOnTheDocksThread() {
        return host().slowShare()->TouchesOn(host().hostThread());
    }

    static std::uint32_t TopCentre(const HostBitmap& bitmap) {
        const Pixels pixels = ReadPixels(bitmap.get());
        return pixels.at(pixels.width / 2, pixels.height / 4);
    }

    std::wstring folder_;
};

TEST_F(StalledShareTest, TheIconIsLookedAtElsewhereAndItsLateAnswerBringsOneRedraw) {
    Share();
    WriteSettings("[Spacegauge1]\r\nIconSource=S:\\icon.png\r\nLabelText=\r\nCommand=\r\n");
    InitAndCreate();
    const HostBitmap first = host().Draw(1);
    ASSERT_TRUE(first);
    EXPECT_NE(TopCentre(first), kRed) << "the icon cannot have come yet";
    EXPECT_EQ(TouchesOnTheDocksThread(), 0u);

    // The refresh thread asks for one redraw when the picture has come in.
    host().ClearCalls();
    ASSERT_TRUE(PumpUntil([&] { return !host().CallsOf("HostRequestRedraw").empty(); }))
        << "no redraw once the icon came in";
    EXPECT_FALSE(host().CallsOf("HostRequestRedraw")[0].onHostThread);
    const HostBitmap later = host().Draw(1);
    ASSERT_TRUE(later);
    EXPECT_EQ(TopCentre(later), kRed);
    host().Pump(2500);  // two more turns of the refresh thread: nothing new to ask for
    EXPECT_EQ(host().CallsOf("HostRequestRedraw").size(), 1u);
    EXPECT_EQ(TouchesOnTheDocksThread(), 0u);
    EXPECT_TRUE(boxes().Boxes().empty());
}

TEST_F(StalledShareTest, TheSettingsDialogOpensAndItsPreviewComesLate) {
    Share();
    WriteSettings("[Spacegauge1]\r\nIconSource=S:\\icon.png\r\nCommand=\r\n");
    InitAndCreate();
    std::atomic<bool> previewed{false};
    WhenWindowShows dialog(DialogTitled(kSettingsTitle), [&](HWND window) {
        const HWND image = GetDlgItem(window, 100 + 2);  // Image1, the table's third row
        for (int i = 0; i < 3000 && !previewed; ++i) {
            RECT box{};
            GetClientRect(image, &box);
            const HDC dc = GetDC(image);
            previewed = GetPixel(dc, box.right / 2, box.bottom / 2) == RGB(255, 0, 0);
            ReleaseDC(image, dc);
            Sleep(10);
        }
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(host().Edit(1).ok());
    ASSERT_TRUE(dialog.Finish()) << "the settings dialog never showed";
    EXPECT_TRUE(previewed) << "the preview never showed the icon that came late";
    EXPECT_EQ(TouchesOnTheDocksThread(), 0u);
    EXPECT_TRUE(boxes().Boxes().empty());
}

TEST_F(StalledShareTest, TheFileDialogOpensAwayFromAFolderThatIsLate) {
    Share();
    WriteSettings("[Spacegauge1]\r\nIconSource=S:\\icon.png\r\nCommand=\r\n");
    InitAndCreate();
    std::atomic<HWND> settings{nullptr};
    WhenWindowShows dialog(DialogTitled(kSettingsTitle), [&](HWND window) {
        settings = window;
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), 0);  // Change
    });
    WhenWindowShows files(AnyDialogBut({kSettingsTitle}), [&](HWND window) {
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        for (int i = 0; i < 500 && IsWindow(window); ++i) Sleep(10);
        PostMessageW(settings.load(), WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_TRUE(host().Edit(1).ok());
    ASSERT_TRUE(dialog.Finish());
    ASSERT_TRUE(files.Finish()) << "the file dialog never showed";
    EXPECT_EQ(TouchesOnTheDocksThread(), 0u);
}

TEST_F(StalledShareTest, AClickReturnsAtOnceAndTheShellStillGetsTheCommand) {
    SlowShare& share = Share();
    WriteSettings("[Spacegauge1]\r\nCommand=!!S:\\click_recorder.exe!! one !!two three!!\r\n");
    InitAndCreate();
    host().Draw(1);
    EXPECT_TRUE(host().Click(0).ok());
    ASSERT_TRUE(share.WaitForTouches(1, 30000));
    EXPECT_EQ(share.Touches()[0].function, "ShellExecuteA");
    EXPECT_EQ(TouchesOnTheDocksThread(), 0u) << "the dock's thread called the shell";
    const std::string log = ToUtf8(folder_) + "click_recorder.log";
    ASSERT_TRUE(PumpUntil([&] { return FileExists(log); })) << "the program did not start";
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("arg=one\n"), std::string::npos) << text;
    EXPECT_NE(text.find("arg=two three\n"), std::string::npos) << text;
}

TEST_F(StalledShareTest, ADriveThatAnswersLateButAliveNeitherFloodsNorHoldsTheDock) {
    // The busy NAS: every answer takes a moment, and its free bytes change a little each time,
    // while the label, a percentage, stays the same.
    SlowShare& share = Share(600);
    share.SetFigures(100 * kGiB, 50 * kGiB, 4096);
    WriteSettings(
        "[Spacegauge1]\r\nDrive=s\r\nLabelText=$up%\r\nDockletCaption=$up% used\r\n"
        "Update=1\r\nCommand=\r\n");
    InitAndCreate();
    host().Draw(1);
    // Twelve answers, each a little different, while the dock serves every redraw it is asked.
    ASSERT_TRUE(PumpUntil([&] { return share.Touches().size() >= 12; }, 60000));
    host().Pump(200);
    const auto requests = host().CallsOf("HostRequestRedraw");
    EXPECT_LE(requests.size(), 1u) << "only the first answer changes what the draw showed";
    EXPECT_EQ(host().Caption(1), L"50% used");
    EXPECT_EQ(TouchesOnTheDocksThread(), 0u);
}

// A message another thread sends to the dock's thread: it runs only when that thread waits
// with sent messages dispatched, so whether it has run tells whether the thread waited.
class SentProbe {
  public:
    SentProbe() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"SpacegaugeSentProbe";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, L"SpacegaugeSentProbe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~SentProbe() {
        Settle();
        DestroyWindow(window_);
    }
    // Sends one from another thread; returns once it is waiting in this thread's queue.
    bool Arm() {
        Settle();
        g_ran = false;
        sent_ = false;
        sender_ = std::thread([this, window = window_] {
            SendMessageW(window, WM_APP, 0, 0);
            sent_ = true;
        });
        for (int i = 0; i < 10000; ++i) {
            if (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) return true;
            Sleep(1);
        }
        return false;
    }
    bool ran() const { return g_ran; }
    // Lets the one armed run, if it has not.
    void Settle() {
        if (!sender_.joinable()) return;
        while (!sent_) {
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            Sleep(1);
        }
        sender_.join();
    }

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_APP) {
            g_ran = true;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    static inline std::atomic<bool> g_ran{false};
    HWND window_ = nullptr;
    std::atomic<bool> sent_{false};
    std::thread sender_;
};

// The volume query the draw uses, called here on a thread with a window, as the dock's is.
TEST_F(StalledShareTest, ADriveKnownToBeLateIsNotWaitedForUntilItAnswersPromptlyAgain) {
    SlowShare& share = Share(kStallMs);
    share.SetFigures(14 * kGiB, 5 * kGiB / 2);
    SentProbe probe;
    using spacegauge::VolumeFigures;
    using spacegauge::VolumeFiguresOf;
    // As a draw asks them, unless a deadline is given.
    const auto figuresOf = [](const spacegauge::Deadline& deadline =
                                  spacegauge::Deadline(spacegauge::kDrawDeadlineMs)) {
        return VolumeFiguresOf("s:\\", deadline).value_or(VolumeFigures{});
    };

    ASSERT_TRUE(probe.Arm());
    EXPECT_FALSE(figuresOf().ok) << "late, never seen before";
    EXPECT_TRUE(probe.ran()) << "the first query waits for the drive";

    ASSERT_TRUE(probe.Arm());
    figuresOf();
    EXPECT_FALSE(probe.ran()) << "a drive known to be late is not waited for";
    probe.Settle();

    // The answer comes; the drive goes on being asked in the background, and once it answers
    // promptly it is waited for again, so its figures are exact.
    ASSERT_TRUE(share.WaitForTouches(1, 30000));
    share.SetDelay(0);
    VolumeFigures kept;
    for (int i = 0; i < 3000 && !kept.ok; ++i) {
        kept = figuresOf(spacegauge::Deadline::Passed());
        Sleep(10);
    }
    EXPECT_EQ(kept.free, 5 * kGiB / 2) << "the late answer is kept";
    for (int i = 0; i < 3000; ++i) {
        figuresOf(spacegauge::Deadline::Passed());
        ASSERT_TRUE(probe.Arm());
        figuresOf();
        const bool waited = probe.ran();
        probe.Settle();
        if (waited) break;
        Sleep(10);
    }
    ASSERT_TRUE(probe.Arm());
    share.SetFigures(14 * kGiB, 3 * kGiB);
    const VolumeFigures exact = figuresOf();
    EXPECT_TRUE(exact.ok);
    EXPECT_TRUE(probe.ran()) << "a drive that answers promptly again is waited for again";
    EXPECT_EQ(exact.free, 3 * kGiB) << "a prompt drive's figures are exact";
}

TEST_F(StalledShareTest, ADrawAsksTheDriveOnceForItsLabelAndCaptionAlike) {
    // Figures that differ at every answer: a label and a caption asked apart would differ.
    SlowShare& share = Share(0);
    share.SetFigures(100 * kGiB, 50 * kGiB, kGiB);
    WriteSettings(
        "[Spacegauge1]\r\nDrive=s\r\nLabelText=$rgb\r\nDockletCaption=$rgb\r\nCommand=\r\n");
    ASSERT_TRUE(host().Initialize().ok());
    host().SetInstance(1, 1);
    for (int draw = 1; draw <= 4; ++draw) {
        host().Draw(1);
        const auto touches = share.Touches();
        const auto queries = std::count_if(touches.begin(), touches.end(), [](const auto& t) {
            return t.function == "GetDiskFreeSpaceExA";
        });
        EXPECT_EQ(queries, draw) << "one question of the drive per draw";
    }
    EXPECT_EQ(TouchesOnTheDocksThread(), 0u);
}

// A share that answers every call after 350 ms, under the draw's deadline: the first draw may
// wait for it, later ones take what it last said, and nothing of it runs on the dock's thread.
struct BusyShareCase {
    const char* name;
    const char* settings;
    bool icon;
};

class BusyShareTest : public StalledShareTest,
                      public ::testing::WithParamInterface<BusyShareCase> {};

TEST_P(BusyShareTest, LaterDrawsShowWhatTheShareLastSaidWithoutAskingOnTheDocksThread) {
    SlowShare& share = Share(350);
    share.SetFigures(14 * kGiB, 5 * kGiB / 2);
    WriteSettings(std::string("[Spacegauge1]\r\nDrive=s\r\nLabelText=\r\n"
                              "DockletCaption=$rgb. free\r\nUpdate=60\r\nCommand=\r\n") +
                  GetParam().settings);
    InitAndCreate();
    host().Draw(1);
    // Whatever the first draw got, the answers come; the dock serves the redraws they bring.
    ASSERT_TRUE(PumpUntil([&] {
        host().Draw(1);
        const bool figures = host().Caption(1) == L"2.5 free";
        if (!GetParam().icon) return figures;
        const HostBitmap drawn = host().Draw(1);
        return figures && drawn && TopCentre(drawn) == kRed;
    }));
    const std::size_t touched = share.Touches().size();
    for (int i = 0; i < 4; ++i) {
        const HostBitmap drawn = host().Draw(1);
        EXPECT_EQ(host().Caption(1), L"2.5 free");
        if (GetParam().icon) EXPECT_EQ(TopCentre(drawn), kRed) << "the last picture of the icon";
    }
    EXPECT_EQ(TouchesOnTheDocksThread(), 0u);
    // One question at a time per key: a draw starts at most one for the figures and one for
    // the icon.
    EXPECT_LE(share.Touches().size() - touched, GetParam().icon ? 3u * 4u : 4u);
}

INSTANTIATE_TEST_SUITE_P(Shares, BusyShareTest,
                         ::testing::Values(BusyShareCase{"DriveAlone", "", false},
                                           BusyShareCase{"DriveAndIcon",
                                                         "IconSource=S:\\icon.png\r\n", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StalledShareTest, AZoomingDockReadsAndDecodesThePictureOnce) {
    Share(0);
    {
        Pixels photo;
        photo.width = 1200;
        photo.height = 800;
        photo.argb.assign(std::size_t(photo.width) * photo.height, kRed);
        ASSERT_TRUE(SavePng(BitmapFromPixels(photo).get(), folder_ + L"photo.png"));
    }
    WriteSettings("[Spacegauge1]\r\nIconSource=S:\\photo.png\r\nLabelText=\r\nCommand=\r\n");
    InitAndCreate();
    const auto reads = [&] {
        const auto touches = host().slowShare()->Touches();
        return std::count_if(touches.begin(), touches.end(), [](const auto& t) {
            return t.function == "CreateFileW" && t.path.find("photo.png") != std::string::npos;
        });
    };
    ASSERT_TRUE(PumpUntil([&] {
        const HostBitmap drawn = host().Draw(1);
        return drawn && TopCentre(drawn) == kRed;
    }));
    for (const int size : {96, 64, 128, 112, 80, 128, 96, 72}) {
        host().SetInstance(1, 1, {0, 0, size, size});
        const HostBitmap drawn = host().Draw(1);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(TopCentre(drawn), kRed) << size << ": a new size draws at once";
    }
    EXPECT_EQ(reads(), 1) << "a new size is a stretch of the picture kept, not a new read";
    EXPECT_EQ(TouchesOnTheDocksThread(), 0u);
    DeleteFileW((folder_ + L"photo.png").c_str());
}

// What a docklet with no label shows at the top of its icon.
bool ShowsNoPicture(std::uint32_t pixel) {
    return pixel >> 24 == 0;  // the transparent fill
}
bool ShowsTheDefaultIcon(std::uint32_t pixel) {
    return !ShowsNoPicture(pixel) && pixel != kRed;
}

TEST_F(StalledShareTest, AGrowingDockletShowsTheIconItHoldsStretchedNeverTheDefaultIcon) {
    Share(1500);
    {
        Pixels photo;
        photo.width = 1200;
        photo.height = 800;
        photo.argb.assign(std::size_t(photo.width) * photo.height, kRed);
        ASSERT_TRUE(SavePng(BitmapFromPixels(photo).get(), folder_ + L"photo.png"));
    }
    WriteSettings(
        "[Spacegauge1]\r\nIconSource=S:\\photo.png\r\nLabelText=\r\nDockletCaption=\r\n"
        "Command=\r\n");
    InitAndCreate();
    ASSERT_TRUE(PumpUntil([&] {
        const HostBitmap drawn = host().Draw(1);
        return drawn && TopCentre(drawn) == kRed;
    }));
    host().ClearCalls();
    // Past the size the picture is kept at: each draw shows it at once while a larger one is
    // read and decoded.
    for (const int size : {300, 520}) {
        host().SetInstance(1, 1, {0, 0, size, size});
        const HostBitmap drawn = host().Draw(1);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(TopCentre(drawn), kRed) << size << ": the picture held, stretched";
    }
    // The larger picture brings one redraw, and shows.
    ASSERT_TRUE(PumpUntil([&] { return !host().CallsOf("HostRequestRedraw").empty(); }))
        << "no redraw once the larger picture came in";
    const HostBitmap larger = host().Draw(1);
    ASSERT_TRUE(larger);
    EXPECT_EQ(TopCentre(larger), kRed);
    host().Pump(2500);
    EXPECT_EQ(host().CallsOf("HostRequestRedraw").size(), 1u);
    EXPECT_EQ(TouchesOnTheDocksThread(), 0u);
    DeleteFileW((folder_ + L"photo.png").c_str());
}

TEST_F(StalledShareTest, TheFirstDrawWithTheIconOnAStalledShareShowsTheDefaultIcon) {
    Share();
    WriteSettings(
        "[Spacegauge1]\r\nIconSource=S:\\icon.png\r\nLabelText=\r\nDockletCaption=\r\n"
        "Command=\r\n");
    InitAndCreate();
    const HostBitmap first = host().Draw(1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(ShowsTheDefaultIcon(TopCentre(first))) << std::hex << TopCentre(first);
    EXPECT_EQ(TouchesOnTheDocksThread(), 0u);
}

// The dock's program folder on the stalled share, as the plug-in finds it when it creates the
// docklet: so the default icon is what answers late.
class DefaultIconOnTheShare {
  public:
    DefaultIconOnTheShare(HMODULE plugin, const std::wstring& folder) : folder_(folder) {
        CreateDirectoryW((folder_ + L"Docklets").c_str(), nullptr);
        CreateDirectoryW((folder_ + L"Docklets\\Spacegauge").c_str(), nullptr);
        copied_ = CopyFileW((ReferenceHost::PluginFolder() + L"default.png").c_str(),
                            (folder_ + L"Docklets\\Spacegauge\\default.png").c_str(), FALSE);
        if (void** slot = ImportSlot(plugin, "kernel32.dll", "GetModuleFileNameA"))
            patch_.emplace(plugin, slot, reinterpret_cast<void*>(&OnTheShare));
    }
    ~DefaultIconOnTheShare() {
        DeleteFileW((folder_ + L"Docklets\\Spacegauge\\default.png").c_str());
        RemoveDirectoryW((folder_ + L"Docklets\\Spacegauge").c_str());
        RemoveDirectoryW((folder_ + L"Docklets").c_str());
    }
    bool ready() const { return copied_ && patch_ && patch_->Holds(); }

  private:
    static DWORD WINAPI OnTheShare(HMODULE module, LPSTR name, DWORD size) {
        if (module) return GetModuleFileNameA(module, name, size);
        const std::string dock = std::string(1, kLetter) + ":\\dock.exe";
        if (size <= dock.size()) return 0;
        lstrcpynA(name, dock.c_str(), int(size));
        return DWORD(dock.size());
    }
    std::wstring folder_;
    bool copied_ = false;
    std::optional<ImportPatch> patch_;
};

TEST_F(StalledShareTest, ALateDefaultIconBringsOneRedraw) {
    Share();
    // The icon names no file, on a drive that answers at once: the default icon stands in.
    WriteSettings("[Spacegauge1]\r\nIconSource=" + ToUtf8(ReferenceHost::HostFolder()) +
                  "no_such_icon.png\r\nLabelText=\r\nDockletCaption=\r\nCommand=\r\n");
    ASSERT_TRUE(host().Initialize().ok());
    const DefaultIconOnTheShare late(host().module(), folder_);
    ASSERT_TRUE(late.ready());
    host().SetInstance(1, 1);
    ASSERT_TRUE(host().Create(1).ok());
    const HostBitmap first = host().Draw(1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(ShowsNoPicture(TopCentre(first))) << "the default icon cannot have come yet";
    host().ClearCalls();
    ASSERT_TRUE(PumpUntil([&] { return !host().CallsOf("HostRequestRedraw").empty(); }))
        << "no redraw once the default icon came in";
    const HostBitmap later = host().Draw(1);
    ASSERT_TRUE(later);
    EXPECT_TRUE(ShowsTheDefaultIcon(TopCentre(later))) << std::hex << TopCentre(later);
    host().Pump(2500);
    EXPECT_EQ(host().CallsOf("HostRequestRedraw").size(), 1u);
    EXPECT_EQ(TouchesOnTheDocksThread(), 0u);
}

// The icon shown, then its file changes on a share that answers late: the late answer brings
// one redraw, so that the docklet stops showing the old picture.
struct LateIconChange {
    const char* name;
    bool remove;                   // else the file's bytes are no picture
    bool (*shows)(std::uint32_t);  // what the draw after the redraw shows
};

void PrintTo(const LateIconChange& c, std::ostream* out) {
    *out << c.name;
}

class LateIconChangeTest : public StalledShareTest,
                           public ::testing::WithParamInterface<LateIconChange> {};

TEST_P(LateIconChangeTest, BringsOneRedraw) {
    SlowShare& share = Share();
    WriteSettings(
        "[Spacegauge1]\r\nIconSource=S:\\icon.png\r\nLabelText=\r\nDockletCaption=\r\n"
        "Command=\r\n");
    InitAndCreate();
    ASSERT_TRUE(PumpUntil([&] {
        const HostBitmap drawn = host().Draw(1);
        return drawn && TopCentre(drawn) == kRed;
    }));
    // The file changes while the share stalls a look at its stamp, which then finds the
    // change: the draws before it showed the picture kept.
    const auto stampLooks = [&] {
        const auto touches = share.Touches();
        return std::count_if(touches.begin(), touches.end(), [](const auto& t) {
            return t.function.find("GetFileAttributes") != std::string::npos &&
                   t.path.find("icon.png") != std::string::npos;
        });
    };
    const auto looked = stampLooks();
    ASSERT_TRUE(PumpUntil([&] {
        if (stampLooks() > looked) return true;
        const HostBitmap drawn = host().Draw(1);
        EXPECT_EQ(TopCentre(drawn), kRed) << "the picture kept, at once";
        return false;
    }));
    if (GetParam().remove)
        ASSERT_TRUE(DeleteFileW((folder_ + L"icon.png").c_str()));
    else
        WriteFile(ToUtf8(folder_) + "icon.png", "no picture in here");
    host().ClearCalls();
    ASSERT_TRUE(PumpUntil([&] { return !host().CallsOf("HostRequestRedraw").empty(); }))
        << "no redraw once the change came in";
    const HostBitmap later = host().Draw(1);
    ASSERT_TRUE(later);
    EXPECT_TRUE(GetParam().shows(TopCentre(later))) << std::hex << TopCentre(later);
    host().Pump(2500);
    EXPECT_EQ(host().CallsOf("HostRequestRedraw").size(), 1u);
    EXPECT_EQ(TouchesOnTheDocksThread(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Icons, LateIconChangeTest,
                         ::testing::Values(LateIconChange{"Gone", true, &ShowsTheDefaultIcon},
                                           LateIconChange{"NotAPicture", false, &ShowsNoPicture}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StalledShareTest, ADockletTheDockNoLongerDrawsGetsAFewRequestsAtMost) {
    // A prompt drive whose figures differ at every answer: every look of the refresh thread
    // finds the label changed. The dock has removed the docklet and draws it no more.
    SlowShare& share = Share(0);
    share.SetFigures(100 * kGiB, 50 * kGiB, 512 * 1024 * 1024);
    WriteSettings("[Spacegauge1]\r\nDrive=s\r\nLabelText=$rgb.\r\nUpdate=1\r\nCommand=\r\n");
    InitAndCreate();
    host().Draw(1);
    const std::size_t touched = share.Touches().size();
    // Eight looks of the refresh thread, each finding the label changed, none answered with a
    // draw (nothing is pumped); and the turn after the last, whose request is made by then.
    ASSERT_TRUE(share.WaitForTouches(touched + 9, 60000));
    EXPECT_EQ(host().CallsOf("HostRequestRedraw").size(), 3u);
    // A draw opens the way again.
    host().Draw(1);
    host().ClearCalls();
    ASSERT_TRUE(PumpUntil([&] { return !host().CallsOf("HostRequestRedraw").empty(); }));
}

TEST_F(StalledShareTest, OnXpAndVistaQueriesTakeBackOnlyTheirOwnErrorModeBits) {
    // No mode per thread: the process's mode carries the query's bits while it runs.
    const EntryRedirect noThreadMode = FailSetThreadErrorMode();
    ASSERT_TRUE(noThreadMode) << "this kernel32 has no SetThreadErrorMode";
    SlowShare& share = Share(60000);
    const UINT before = SetErrorMode(SEM_NOGPFAULTERRORBOX);
    WriteSettings("[Spacegauge1]\r\nDrive=s\r\nCommand=\r\n");
    InitAndCreate();
    ASSERT_TRUE(share.WaitForTouches(1, 30000)) << "no query of the drive";
    const UINT during = GetErrorMode();
    EXPECT_EQ(during & SEM_FAILCRITICALERRORS, UINT(SEM_FAILCRITICALERRORS));
    // The dock changes its own mode meanwhile.
    SetErrorMode(during | SEM_NOALIGNMENTFAULTEXCEPT);
    share.SetDelay(0);  // the query goes on and ends
    for (int i = 0; i < 3000 && (GetErrorMode() & SEM_FAILCRITICALERRORS); ++i) Sleep(10);
    EXPECT_EQ(GetErrorMode(), UINT(SEM_NOGPFAULTERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT))
        << "the dock's own change is kept, the query's bits are gone";
    SetErrorMode(before);
}

// A dock that saves the process's mode while a query of ours has its bits on, and sets a mode
// after that query ended: the one it saved, or one of its own that has the same bits on.
struct ModeAfterAQuery {
    const char* name;
    UINT added;     // to the mode the dock saved
    UINT expected;  // once the next query has ended
};

void PrintTo(const ModeAfterAQuery& c, std::ostream* out) {
    *out << c.name;
}

class ErrorModeOnXpAndVista : public StalledShareTest,
                              public ::testing::WithParamInterface<ModeAfterAQuery> {
  protected:
    // Calls of the volume query that named the drive: one per query of its figures.
    static std::size_t VolumeQueries(const SlowShare& share) {
        std::size_t count = 0;
        for (const ShareTouch& touch : share.Touches())
            count += touch.function.find("DiskFreeSpace") != std::string::npos;
        return count;
    }
};

TEST_P(ErrorModeOnXpAndVista, AModePutBackAfterAQueryKeepsNoBitsOfOurs) {
    const ModeAfterAQuery& c = GetParam();
    constexpr UINT kQuiet = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
    const EntryRedirect noThreadMode = FailSetThreadErrorMode();
    ASSERT_TRUE(noThreadMode) << "this kernel32 has no SetThreadErrorMode";
    SlowShare& share = Share(60000);
    const UINT before = SetErrorMode(SEM_NOGPFAULTERRORBOX);
    // No refresh thread: only draws ask the drive, one query at a time.
    WriteSettings("[Spacegauge1]\r\nDrive=s\r\nCommand=\r\n");
    ASSERT_TRUE(host().Initialize().ok());
    host().SetInstance(1, 1);
    host().Draw(1);
    ASSERT_TRUE(share.WaitForTouches(1, 30000)) << "no query of the drive";
    const UINT saved = GetErrorMode();
    EXPECT_EQ(saved & kQuiet, kQuiet) << "the query runs with its bits on";
    share.SetDelay(0);  // the query ends
    for (int i = 0; i < 3000 && (GetErrorMode() & kQuiet); ++i) Sleep(10);
    ASSERT_EQ(GetErrorMode(), UINT(SEM_NOGPFAULTERRORBOX));
    SetErrorMode(saved | c.added);
    // Draws until a second query has begun: the one before it has ended by then.
    const std::size_t asked = VolumeQueries(share);
    for (int i = 0; i < 200 && VolumeQueries(share) < asked + 2; ++i) {
        host().Draw(1);
        Sleep(10);
    }
    ASSERT_GE(VolumeQueries(share), asked + 2) << "the draws asked the drive nothing";
    for (int i = 0; i < 3000 && GetErrorMode() != c.expected; ++i) Sleep(10);
    EXPECT_EQ(GetErrorMode(), c.expected);
    SetErrorMode(before);
}

const ModeAfterAQuery kModesAfterAQuery[] = {
    {"TheSavedMode", 0, SEM_NOGPFAULTERRORBOX},
    // The dock's own mode keeps every bit it has, ours included.
    {"ADocksOwnMode", SEM_NOALIGNMENTFAULTEXCEPT,
     SEM_NOGPFAULTERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT | SEM_FAILCRITICALERRORS |
         SEM_NOOPENFILEERRORBOX},
};

INSTANTIATE_TEST_SUITE_P(Docks, ErrorModeOnXpAndVista, ::testing::ValuesIn(kModesAfterAQuery),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StalledShareTest, FinalizingAndUnloadingInsideADrawsWaitIsSafe) {
    Share();
    WriteSettings("[Spacegauge1]\r\nDrive=s\r\nCommand=\r\n");
    InitAndCreate();
    // Sent now, it runs inside the first wait of the draw: the one for the drive's figures.
    ASSERT_TRUE(host().SendNestedCall(NestedCall::FinalizeAndUnload, 1, "a draw's wait"));
    HandlerResult result;
    HostBitmap bitmap;
    {
        const HangWatchdog watchdog("Q_OnDraw", 60000);
        bitmap = host().Draw(1, &result);
    }
    EXPECT_TRUE(result.ok());
    EXPECT_FALSE(bitmap) << "finalized under it, the draw hands over nothing";
    ASSERT_EQ(host().NestedCalls().size(), 1u);
    EXPECT_EQ(host().NestedCalls()[0].depth, 2) << "the call ran inside Q_OnDraw";
    EXPECT_EQ(host().callsAfterFinalization(), 0);
    EXPECT_TRUE(boxes().Boxes().empty());
}

TEST_F(StalledShareTest, TheRefreshThreadsErrorBoxNeverHoldsFinalization) {
    // A label long enough that every look of the refresh thread takes memory for it.
    WriteSettings(
        "[Spacegauge1]\r\nUpdate=1\r\nCommand=\r\nLabelText=a label longer than "
        "any the string keeps in place 0\r\n");
    InitAndCreate();
    // The thread's first request tells which thread it is.
    for (int round = 1; host().CallsOf("HostRequestRedraw").empty() && round < 30; ++round) {
        WriteSettings(
            "[Spacegauge1]\r\nUpdate=1\r\nCommand=\r\nLabelText=a label longer than "
            "any the string keeps in place " +
            std::to_string(round) + "\r\n");
        host().Draw(1);
        host().Pump(1000);
    }
    const auto requests = host().CallsOf("HostRequestRedraw");
    ASSERT_FALSE(requests.empty()) << "the refresh thread asked for nothing";
    AllocationFailure outOfMemory(host().module());
    ASSERT_TRUE(outOfMemory.installed());
    // The box stays open until the dock has finalized the plug-in, or a long while has passed.
    const spacegauge::ScopedHandle boxOpen(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const spacegauge::ScopedHandle finalized(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> boxOpenAtFinalization{false};
    boxes().SetBeforeAnswer([&](const SeenBox& box) {
        if (box.caption != "SpacegaugeSrc.TClockThread.Execute") return;
        SetEvent(boxOpen.get());
        boxOpenAtFinalization = WaitForSingleObject(finalized.get(), 30000) == WAIT_OBJECT_0;
    });
    outOfMemory.FailNextOn(requests[0].thread);
    ASSERT_EQ(WaitForSingleObject(boxOpen.get(), 30000), WAIT_OBJECT_0)
        << "no box from the refresh thread";
    HandlerResult result;
    {
        const HangWatchdog watchdog("Q_Finalization with the refresh thread's box open", 60000);
        result = host().Finalize();
    }
    SetEvent(finalized.get());
    EXPECT_TRUE(result.ok());
    ASSERT_TRUE(boxes().WaitFor(1, 30000));
    const auto seen = boxes().Boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "SpacegaugeSrc.TClockThread.Execute");
    EXPECT_EQ(seen[0].text, "Out of memory");
    EXPECT_NE(seen[0].thread, requests[0].thread) << "the box has a thread of its own";
    // The box's thread keeps the library until the box is closed, then ends on its own.
    host().Unload();
    boxes().SetBeforeAnswer(nullptr);
    for (int i = 0; i < 600 && GetModuleHandleW(L"Spacegauge.dll"); ++i) Sleep(50);
    EXPECT_EQ(GetModuleHandleW(L"Spacegauge.dll"), nullptr) << "still loaded after the box";
    EXPECT_TRUE(boxOpenAtFinalization) << "finalization waited for the box";
    EXPECT_EQ(host().callsAfterFinalization(), 0);
}

}  // namespace
}  // namespace refhost
