// The settings dialog, driven with window messages from a second thread while ShowModal runs
// its loop on the test's main thread, the way the host's thread runs it.
#include <windows.h>
#include <gdiplus.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "dialog/drive_combo.h"
#include "dialog/field_bindings.h"
#include "dialog/form_layout.h"
#include "dialog/form_settings.h"
#include "dialog/picture_view.h"
#include "dialog/spin_edit.h"
#include "host_harness.h"
#include "thread_locale.h"
#include "wait_until.h"
#include "window_watcher.h"
#include "render/kept_pictures.h"
#include "settings/settings_keys.h"
#include "win32/exception.h"
#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

using namespace std::chrono_literals;

// The dialog draws its preview with GDI+, which the host starts.
class GdiplusEnvironment : public ::testing::Environment {
  public:
    // Created once for the whole run. The environment outlives every test, so GDI+ stays started
    // for each dialog's preview.
    void SetUp() override { gdiplus_ = std::make_unique<refhost::GdiplusSession>(); }
    void TearDown() override { gdiplus_.reset(); }

  private:
    std::unique_ptr<refhost::GdiplusSession> gdiplus_;
};
// The registration runs during static initialisation, before main. gtest owns the environment from
// then on.
[[maybe_unused]] ::testing::Environment* const kGdiplus =
    ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

// The dialog's title as the tests compare it with narrow window text. kTitle is the wide form used
// to find the window.
constexpr char kCaption[] = "Spacegauge Settings";
constexpr const wchar_t* kTitle = refhost::kSettingsTitle;
// HostWindow stores the wParam in flushed. Posted messages to one thread's windows are handled in
// the order posted. So once flushed reaches a number, everything posted before it to the dialog
// and its controls has been handled.
constexpr UINT kFlush = WM_APP + 10;    // wParam: sequence number, handled in order
// Makes the host window call ShowModal while the first ShowModal's loop runs, from inside that
// loop.
constexpr UINT kReenter = WM_APP + 11;  // ShowModal again, as a second Q_OnEdit would

// The screen's vertical DPI, which the dialog's design size is scaled by.
int ScreenDpi() {
    const ScopedWindowDC screen(nullptr);
    return GetDeviceCaps(screen.get(), LOGPIXELSY);
}

// MulDiv rounds to the nearest pixel. Example: 387 at 120 dpi is 483.75, which gives 484.
int ScaledTo(int pixels, int dpi) {
    return MulDiv(pixels, dpi, 96);
}

int Scaled(int pixels) {
    return ScaledTo(pixels, ScreenDpi());
}

// The bound only ends the wait for something that never comes; a busy machine may be slow.
template <typename Predicate>
bool WaitUntil(Predicate predicate, std::chrono::milliseconds timeout = 30s) {
    // Wraps the shared waiter in chrono units. It returns false when the bound runs out first.
    return refhost::WaitUntil(predicate, DWORD(timeout.count()));
}

// Text longer than 4095 characters comes back cut.
std::string WindowText(HWND window) {
    char text[4096] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

// A top-level window's title without a message to its thread, which may be waiting for ours.
std::string Caption(HWND window) {
    // InternalGetWindowText reads the stored title and sends no message. Characters outside ASCII
    // become '?', so it can only be compared with ASCII titles such as "Color".
    wchar_t text[256] = L"";
    const int length = InternalGetWindowText(window, text, 256);
    std::string narrow;
    for (int i = 0; i < length; ++i) narrow += text[i] < 128 ? static_cast<char>(text[i]) : '?';
    return narrow;
}

std::string ClassName(HWND window) {
    char name[256] = "";
    GetClassNameA(window, name, sizeof(name));
    return name;
}

// Position and size within the parent's client area.
RECT PlaceInParent(HWND window) {
    // The window's screen rectangle, with both corners mapped into the parent's client
    // coordinates.
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Returning TRUE keeps the enumeration going to the last window.
BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// EnumChildWindows reaches windows at every depth, so controls inside the group boxes are listed
// as well.
std::vector<HWND> ChildWindows(HWND parent) {
    std::vector<HWND> windows;
    EnumChildWindows(parent, &CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// Waits up to 30 s for a shown dialog with this title and takes the last match. It returns nullptr
// when none shows in time.
HWND WaitForDialogBox(const std::string& caption) {
    const refhost::WindowMatch match = refhost::DialogTitled(refhost::FromUtf8(caption));
    HWND box = nullptr;
    WaitUntil([&] {
        const std::vector<HWND> shown = refhost::ShownWindows(match);
        box = shown.empty() ? nullptr : shown.back();
        return box != nullptr;
    });
    return box;
}

// The index into Components() is the Component value, so the first row with this name gives the
// enum.
std::optional<Component> ComponentNamed(std::string_view name) {
    for (int i = 0; i < kComponentCount; ++i) {
        if (Components()[i].name == name) return static_cast<Component>(i);
    }
    return std::nullopt;
}

// The dock's own window: a visible top-level window on the thread that shows the dialog.
class HostWindow {
  public:
    // Passes this as the creation parameter so Proc can find the object from WM_NCCREATE on. Later
    // fixtures find the class already registered; its procedure is the same Proc, so creation
    // works either way.
    explicit HostWindow(TFormSettings& form) : form_(form) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"SpacegaugeTestHost";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, L"SpacegaugeTestHost", L"Test host", WS_OVERLAPPEDWINDOW, 0, 0,
                                  200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), this);
        // The window is shown so that the modal dialog has a visible window of the thread to
        // disable. SW_SHOWNOACTIVATE leaves activation to the dialog.
        ShowWindow(window_, SW_SHOWNOACTIVATE);
    }
    // Destroyed with the fixture after every opening has ended, since host is the last member.
    ~HostWindow() { DestroyWindow(window_); }
    HWND get() const { return window_; }

    // Flush requests, numbered across all openings, and the last one handled.
    std::atomic<WPARAM> flushRequests{0};
    // Written by the UI thread and read by the script thread, hence atomic. A value at or above a
    // request's number means that request has been handled.
    std::atomic<WPARAM> flushed{0};
    // Set when a second ShowModal ran inside the first one's loop.
    std::optional<std::string> reentryError;
    // Empty unless a nested ShowModal returned. The test expects it to stay empty, because the
    // nested call throws.
    std::optional<DialogResult> reentryResult;

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // The pointer is stored on WM_NCCREATE. Messages that arrive before it see a null self,
        // but only the two WM_APP messages below use self.
        if (message == WM_NCCREATE) {
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        }
        auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Records the sequence number. The script thread's Flush compares against it.
        if (message == kFlush) {
            self->flushed = wParam;
            return 0;
        }
        // The nested ShowModal runs on the UI thread inside the open dialog's loop. Its Exception
        // is caught here, so it never leaves the window procedure, and the message is kept for the
        // test to read.
        if (message == kReenter) {
            try {
                // A record of its own, so a nested call could not touch the record the open dialog
                // edits.
                SettingsRecord record;
                self->reentryResult = self->form_.ShowModal(record);
            } catch (const Exception& error) {
                self->reentryError = error.what();
            }
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    TFormSettings& form_;
    HWND window_ = nullptr;
};

// What the script thread can do with the open dialog.
class Driver {
  public:
    // Holds the open dialog, the host window that handles flush requests, and the UI thread's ID
    // used for reading the focus.
    Driver(HWND dialog, HostWindow& host, DWORD uiThread)
        : dialog_(dialog), host_(host), uiThread_(uiThread) {}

    HWND dialog() const { return dialog_; }
    HWND host() const { return host_.get(); }

    // Maps the component name to its control ID and returns the first descendant with that ID. An
    // unknown name fails the test and gives nullptr.
    HWND Control(std::string_view name) const {
        const auto component = ComponentNamed(name);
        EXPECT_TRUE(component) << name;
        if (!component) return nullptr;
        for (const HWND window : ChildWindows(dialog_)) {
            if (GetDlgCtrlID(window) == ControlId(*component)) return window;
        }
        return nullptr;
    }

    // Waits until the UI thread has handled everything posted before, or the dialog has
    // closed and its loop is gone.
    void Flush() {
        // The counter lives in the host, so numbers keep rising across several openings in one
        // test. The wait also ends when the dialog is no longer visible, because after ShowModal
        // returns the UI thread is joining this thread and handles no flush request.
        const WPARAM sequence = ++host_.flushRequests;
        PostMessageW(host_.get(), kFlush, sequence, 0);
        EXPECT_TRUE(
            WaitUntil([&] { return host_.flushed >= sequence || !IsWindowVisible(dialog_); }));
    }

    // Also waits for what the handled messages posted in their turn: it comes before the second
    // flush request.
    void Settle() {
        // The first flush lets the posted messages be handled. Anything they posted in turn is
        // queued before the second request, so the second flush covers it.
        Flush();
        Flush();
    }

    // GetFocus would give only the calling thread's focus. GetGUIThreadInfo reads the focus of the
    // UI thread from this script thread.
    HWND Focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        GetGUIThreadInfo(uiThread_, &info);
        return info.hwndFocus;
    }

    void FocusOn(std::string_view name) {
        // With lParam TRUE, wParam is the handle of the control to focus. It is posted, so the
        // dialog handles it in its own loop, as it would handle tabbing.
        PostMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(name)), TRUE);
        Flush();
    }

    // Keys as the keyboard delivers them to the focused control, through the modal loop.
    void PressKey(WPARAM key) {
        // The focus is read before the key is posted, and only a key-down is sent, with no key-up.
        PostMessageW(Focus(), WM_KEYDOWN, key, 0);
        Flush();
    }
    void TypeText(std::string_view text) {
        // Every character goes to the control that has the focus. The cast through unsigned char
        // keeps bytes above 127 from becoming negative codes.
        for (const char ch : text)
            PostMessageW(Focus(), WM_CHAR, static_cast<unsigned char>(ch), 0);
        Flush();
    }
    // Focus moves there with the text selected, as on tabbing into it.
    void TypeInto(std::string_view name, std::string_view text) {
        FocusOn(name);
        TypeText(text);
    }

    void Click(std::string_view name) {
        // Posted, not sent. A button that opens a modal window would otherwise block this thread
        // until that window closed.
        PostMessageW(Control(name), BM_CLICK, 0, 0);
        Flush();
    }

    std::string Text(std::string_view name) const { return WindowText(Control(name)); }
    bool Visible(std::string_view name) const { return IsWindowVisible(Control(name)); }
    // CB_GETCURSEL gives -1 when no entry is selected.
    int Selection(std::string_view name) const {
        return static_cast<int>(SendMessageW(Control(name), CB_GETCURSEL, 0, 0));
    }
    std::string SelectionText(std::string_view name) const {
        // An empty string stands for no selection, which the tests compare against.
        const int index = Selection(name);
        if (index < 0) return "";
        char text[256] = "";
        SendMessageA(Control(name), CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
        return text;
    }

  private:
    HWND dialog_;
    HostWindow& host_;
    DWORD uiThread_;
};

// Members are built in declaration order: record, then form, then host. So form exists when host
// binds to it. The constructor sets the record the tests start from.
class SettingsDialogTest : public ::testing::Test {
  protected:
    SettingsDialogTest() : host(form) {
        SettingsRecord& r = record;
        r.IconSource = L"";
        r.LabelColor = 0x00FFFFFF;
        r.LabelText = "C: $up%";
        r.LabelSize = 24;
        r.Drive = 'c';
        r.Command = "\"explorer.exe\" /e, C:";
        r.Update = 60;
        r.DrawOutline = true;
        r.OutlineWidth = 1;
        r.OutlineColor = 0x00A6671A;
        r.HorizontalPos = 1;
        r.VerticalPos = 2;
        r.DockletCaption = "Drive: C -  Free: $rgb.gb - Total: $tgb.gb";
    }

    // Runs ShowModal on this thread while the script works the dialog from another; a dialog
    // the script leaves open is cancelled. The script receives nullptr when no dialog came up.
    DialogResult RunModal(const std::function<void(Driver&)>& script) {
        // The ID is captured on the thread that will run ShowModal, so Focus reads the dialog's
        // focus.
        const DWORD uiThread = GetCurrentThreadId();
        std::thread worker([&] {
            HWND dialog = nullptr;
            // Waits for the first shown window with the settings title. The wait ends with nullptr
            // after 30 s.
            WaitUntil([&] {
                const std::vector<HWND> shown = refhost::ShownWindows(refhost::Titled(kTitle));
                dialog = shown.empty() ? nullptr : shown.front();
                return dialog != nullptr;
            });
            EXPECT_TRUE(dialog && IsWindowVisible(dialog)) << "the dialog did not open";
            if (dialog && IsWindowVisible(dialog)) {
                Driver driver(dialog, host, uiThread);
                // The first flush lets the dialog finish handling what it posted while opening,
                // before the script acts.
                driver.Flush();
                script(driver);
                // Lets the script's last posted messages be handled before the dialog is checked
                // for being still open.
                driver.Flush();
            }
            // A script that left the dialog open gets it cancelled here, so ShowModal returns and
            // join cannot wait forever.
            if (dialog && IsWindowVisible(dialog)) {
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        });
        // Runs the modal loop on the test's thread until the dialog closes. The worker is joined
        // only after that, so its expectations are done when RunModal returns.
        const DialogResult result = form.ShowModal(record);
        worker.join();
        return result;
    }

    // The dialog fills its controls from this record on opening and writes back into it on OK. The
    // tests read it after RunModal.
    SettingsRecord record;  // what the dialog edits
    TFormSettings form;
    HostWindow host;
};

// A fixed folder under the temp path, created when missing. Files in it are shared by the tests
// that write pictures.
std::filesystem::path TempFolder() {
    char path[MAX_PATH] = "";
    GetTempPathA(sizeof(path), path);
    const auto folder = std::filesystem::path(path) / "spacegauge_dialog_test";
    std::filesystem::create_directories(folder);
    return folder;
}

// Writes a 40 by 20 picture filled with opaque red under that name in TempFolder and returns its
// full path. A red centre in a preview shows that this picture was loaded.
std::wstring WriteRedPng(const std::filesystem::path& name) {
    const std::wstring file = (TempFolder() / name).wstring();
    Gdiplus::GpBitmap* bitmap = nullptr;
    Gdiplus::DllExports::GdipCreateBitmapFromScan0(40, 20, 0, PixelFormat32bppARGB, nullptr,
                                                   &bitmap);
    Gdiplus::GpGraphics* graphics = nullptr;
    Gdiplus::DllExports::GdipGetImageGraphicsContext(bitmap, &graphics);
    Gdiplus::DllExports::GdipGraphicsClear(graphics, 0xFFFF0000);
    Gdiplus::DllExports::GdipDeleteGraphics(graphics);
    const CLSID png{0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    Gdiplus::DllExports::GdipSaveImageToFile(bitmap, file.c_str(), &png, nullptr);
    Gdiplus::DllExports::GdipDisposeImage(bitmap);
    return file;
}

// Reads from the window's own DC, so only a part that is on the screen gives its real colour.
COLORREF PixelAt(HWND window, int x, int y) {
    const ScopedWindowDC dc(window);
    return GetPixel(dc.get(), x, y);
}

// The file dialog may pump messages on its way out, so the preview is awaited, not sampled.
bool PreviewCentreBecomes(const Driver& driver, COLORREF expected) {
    // UpdateWindow handles any pending paint before each sample, so the centre pixel reflects the
    // preview's latest picture.
    const HWND image = driver.Control("Image1");
    return WaitUntil([&] {
        UpdateWindow(image);
        RECT client{};
        GetClientRect(image, &client);
        return PixelAt(image, client.right / 2, client.bottom / 2) == expected;
    });
}

// Picks `file` in the open-picture dialog that BtChange brings up, or cancels it.
void ChooseInFileDialog(Driver& driver, const std::optional<std::wstring>& file) {
    // Posted, because BtChange opens the modal file dialog and a sent click would block this
    // thread.
    PostMessageW(driver.Control("BtChange"), BM_CLICK, 0, 0);
    const HWND box = WaitForDialogBox("Open");
    ASSERT_NE(box, nullptr) << "no file dialog";
    if (file) {
        constexpr int kFileNameBox = 0x47C;  // cmb13, the file name of the explorer-style dialog
        // Puts the path in the file dialog's name box as if it were typed.
        SendMessageW(box, CDM_SETCONTROLTEXT, kFileNameBox,
                     reinterpret_cast<LPARAM>(file->c_str()));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    } else {
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    }
    // The file dialog must be gone before the flush, so the flush covers the settings dialog's
    // reaction to the choice.
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
    driver.Flush();
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());  // the tests' paths are ASCII
}

// ---------------------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, WindowIsCentredOwnerlessWithCaptionClientSizeAndFont) {
    // Checks the title, the lack of an owner, a client area of 387 by 471 design pixels, centring
    // on the screen, and Tahoma at 11 pixels.
    RunModal([](Driver& driver) {
        const HWND dialog = driver.dialog();
        EXPECT_EQ(WindowText(dialog), kCaption);
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr);
        RECT client{};
        GetClientRect(dialog, &client);
        EXPECT_EQ(client.right, Scaled(387));
        EXPECT_EQ(client.bottom, Scaled(471));
        RECT frame{};
        GetWindowRect(dialog, &frame);
        // Halving odd sizes can leave the centre half a pixel off, hence the tolerance of 1.
        EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
        EXPECT_NEAR((frame.top + frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
        const auto font =
            reinterpret_cast<HFONT>(SendMessageW(driver.Control("EditLabel"), WM_GETFONT, 0, 0));
        LOGFONTW logFont{};
        GetObjectW(font, sizeof(logFont), &logFont);
        EXPECT_STREQ(logFont.lfFaceName, L"Tahoma");
        // A negative lfHeight gives the character height. Here it is 11 design pixels scaled to
        // the screen.
        EXPECT_EQ(logFont.lfHeight, -Scaled(11));
        // A point near the top right of the client area shows the bare button face.
        EXPECT_EQ(GetSysColor(COLOR_BTNFACE), PixelAt(dialog, client.right - 2, 2));
    });
}

// One row of the design table. The Rect96 is left, top, width and height at 96 dpi, relative to
// the parent's client area.
struct ExpectedComponent {
    const char* name;
    const char* className;
    const char* parent;  // nullptr: the window
    Rect96 rect;
    // nullptr means the text is not checked, as for edits and lists whose text comes from the
    // record.
    const char* text;
};

// The form as the design states it.
constexpr ExpectedComponent kExpectedComponents[] = {
    {"Image1", "Static", nullptr, {10, 10, 145, 145}, ""},
    {"BtChange", "Button", nullptr, {10, 160, 145, 25}, "Change"},
    {"BtClear", "Button", nullptr, {10, 192, 145, 25}, "Clear"},
    {"Button2", "Button", nullptr, {223, 438, 75, 25}, "OK"},
    {"Button3", "Button", nullptr, {302, 438, 75, 25}, "Cancel"},
    {"GroupBox1", "Button", nullptr, {176, 8, 201, 49}, "Drive   "},
    {"DriveComboBox1", "ComboBox", "GroupBox1", {8, 19, 185, 19}, nullptr},
    {"GroupBox2", "Button", nullptr, {176, 64, 201, 257}, "Label   "},
    {"Label2", "Static", "GroupBox2", {8, 21, 23, 13}, "Size:"},
    {"SpinEditLabelSize", "Edit", "GroupBox2", {40, 18, 57, 22}, nullptr},
    {"Label7", "Static", "GroupBox2", {101, 22, 88, 13}, "(% of icon-height)"},
    {"Label3", "Static", "GroupBox2", {8, 44, 29, 13}, "Color:"},
    {"ColorBox1", "ComboBox", "GroupBox2", {40, 42, 153, 22}, nullptr},
    {"Label1", "Static", "GroupBox2", {7, 67, 26, 13}, "Text:"},
    {"EditLabel", "Edit", "GroupBox2", {40, 66, 153, 21}, nullptr},
    {"Memo1",
     "Edit",
     "GroupBox2",
     {40, 89, 153, 87},
     "Placeholder for Values:\r\n$rp = remaining percent\r\n$rgb = remaing gigabyte\r\n"
     "$up = used percent\r\n$ugb = used gigabyte\r\n$tgb = total gigabyte\r\n"
     "$lb = Line break\r\nadd a dot (.) for one digit \r\nafter comma:\r\n"
     "$rp = 23, $rp. = 23.3"},
    {"Label10", "Static", "GroupBox2", {8, 181, 79, 13}, "Vertical position:"},
    {"ComboBoxV", "ComboBox", "GroupBox2", {104, 178, 90, 21}, nullptr},
    {"Label11", "Static", "GroupBox2", {8, 205, 92, 13}, "Horizontal position:"},
    {"ComboBoxH", "ComboBox", "GroupBox2", {104, 202, 90, 21}, nullptr},
    {"CheckBoxOutline", "Button", "GroupBox2", {8, 228, 121, 17}, "Draw label outline"},
    {"GroupBox4", "Button", nullptr, {8, 248, 161, 73}, "Label outline     "},
    {"Label9", "Static", "GroupBox4", {6, 21, 32, 13}, "Width:"},
    {"SpinEditOutline", "Edit", "GroupBox4", {40, 18, 57, 22}, nullptr},
    {"Label8", "Static", "GroupBox4", {6, 46, 29, 13}, "Color:"},
    {"ColorBoxOutline", "ComboBox", "GroupBox4", {40, 43, 113, 22}, nullptr},
    {"GroupBox3", "Button", nullptr, {8, 328, 369, 104}, "Docklet    "},
    {"Label5", "Static", "GroupBox3", {8, 23, 123, 13}, "Refresh every (seconds):"},
    {"SpinEditUpdate", "Edit", "GroupBox3", {136, 21, 73, 22}, nullptr},
    {"Label6", "Static", "GroupBox3", {218, 25, 134, 13}, "(lower = higher CPU Usage)"},
    {"Label4", "Static", "GroupBox3", {8, 48, 60, 13}, "Run on click:"},
    {"EditCommand", "Edit", "GroupBox3", {72, 46, 281, 21}, nullptr},
    {"Label12", "Static", "GroupBox3", {8, 72, 44, 13}, "Caption: "},
    {"EditCaption", "Edit", "GroupBox3", {72, 70, 281, 21}, nullptr},
};

// The window, its font and every component where the design puts them at `dpi`.
void ExpectLayoutAt(const Driver& driver, int dpi) {
    // Compares the live dialog with the design table scaled to dpi: the client size, the font of
    // four sample controls, list item heights, and each component's class, parent, place and text.
    RECT client{};
    GetClientRect(driver.dialog(), &client);
    EXPECT_EQ(client.right, ScaledTo(387, dpi));
    EXPECT_EQ(client.bottom, ScaledTo(471, dpi));
    for (const char* name : {"EditLabel", "Label5", "ComboBoxH", "Button2"}) {
        const auto font =
            reinterpret_cast<HFONT>(SendMessageW(driver.Control(name), WM_GETFONT, 0, 0));
        LOGFONTW logFont{};
        GetObjectW(font, sizeof(logFont), &logFont);
        EXPECT_STREQ(logFont.lfFaceName, L"Tahoma") << name;
        EXPECT_EQ(logFont.lfHeight, -ScaledTo(11, dpi)) << name;
    }
    // The three owner-drawn lists have entries 16 design pixels high.
    for (const char* name : {"ColorBox1", "ColorBoxOutline", "DriveComboBox1"}) {
        EXPECT_EQ(SendMessageW(driver.Control(name), CB_GETITEMHEIGHT, 0, 0), ScaledTo(16, dpi))
            << name;
    }
    for (const ExpectedComponent& expected : kExpectedComponents) {
        SCOPED_TRACE(expected.name);
        const HWND window = driver.Control(expected.name);
        ASSERT_NE(window, nullptr);
        // Case-insensitive, because class names such as Edit may be reported in another case.
        EXPECT_STRCASEEQ(ClassName(window).c_str(), expected.className);
        // A null parent in the table means the dialog itself.
        const HWND parent = expected.parent ? driver.Control(expected.parent) : driver.dialog();
        EXPECT_EQ(GetParent(window), parent);
        RECT place = PlaceInParent(window);
        // The table's width covers the edit and its up-down buttons together. So the right edge is
        // taken from the buttons, which follow the edit in window order. Example:
        // SpinEditLabelSize's 57 is the span from the edit's left to the buttons' right.
        if (std::string_view(expected.name).starts_with("SpinEdit")) {
            // The up-down buttons sit at the box's right end, inside its rectangle.
            const HWND buttons = GetWindow(window, GW_HWNDNEXT);
            EXPECT_STREQ(ClassName(buttons).c_str(), "msctls_updown32");
            place.right = PlaceInParent(buttons).right;
        }
        EXPECT_EQ(place.left, ScaledTo(expected.rect.left, dpi));
        EXPECT_EQ(place.top, ScaledTo(expected.rect.top, dpi));
        EXPECT_EQ(place.bottom - place.top, ScaledTo(expected.rect.height, dpi));
        // A static caption may grow to fit a wider font, so its width is only a lower bound. Every
        // other width must match exactly.
        if (std::string_view(expected.className) == "Static" && expected.text[0] != '\0') {
            // A wider font than the design's widens a caption, up to its field.
            EXPECT_GE(place.right - place.left, ScaledTo(expected.rect.width, dpi));
        } else {
            EXPECT_EQ(place.right - place.left, ScaledTo(expected.rect.width, dpi));
        }
        if (expected.text) {
            EXPECT_EQ(WindowText(window), expected.text);
        }
    }
}

TEST_F(SettingsDialogTest, EveryComponentHasItsClassParentPlaceAndText) {
    RunModal([](Driver& driver) { ExpectLayoutAt(driver, ScreenDpi()); });
}

TEST_F(SettingsDialogTest, ListsHoldTheirEntries) {
    RunModal([](Driver& driver) {
        // Reads every entry of a list in its order, through CB_GETCOUNT and CB_GETLBTEXT.
        const auto entries = [&](std::string_view name) {
            const HWND list = driver.Control(name);
            std::vector<std::string> texts;
            const auto count = SendMessageW(list, CB_GETCOUNT, 0, 0);
            for (int i = 0; i < count; ++i) {
                char text[256] = "";
                SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                texts.push_back(text);
            }
            return texts;
        };
        // The custom entry comes first and the named colours follow. ClickListEntry below relies
        // on this order, with clRed at index 10.
        const std::vector<std::string> colors{
            "Custom...", "clBlack", "clMaroon",  "clGreen",  "clOlive", "clNavy",
            "clPurple",  "clTeal",  "clGray",    "clSilver", "clRed",   "clLime",
            "clYellow",  "clBlue",  "clFuchsia", "clAqua",   "clWhite"};
        EXPECT_EQ(entries("ColorBox1"), colors);
        EXPECT_EQ(entries("ColorBoxOutline"), colors);
        EXPECT_EQ(entries("ComboBoxV"), (std::vector<std::string>{"Top", "Middle", "Bottom"}));
        EXPECT_EQ(entries("ComboBoxH"), (std::vector<std::string>{"Left", "Center", "Right"}));
        EXPECT_EQ(SendMessageW(driver.Control("ColorBox1"), CB_GETITEMHEIGHT, 0, 0), Scaled(16));
        const std::vector<std::string> drives = entries("DriveComboBox1");
        ASSERT_FALSE(drives.empty());
        EXPECT_EQ(drives.front().substr(0, 2), "c:");  // the prefix always has drive C
    });
}

TEST_F(SettingsDialogTest, TabVisitsTheControlsInTabOrderWithinEachContainer) {
    RunModal([](Driver& driver) {
        // Seventeen controls in the dialog's tab order, with Button2 repeated at the end. This
        // shows that Tab wraps around after the last control.
        const std::vector<std::string> expected{
            "Button2",         "Button3",         "BtChange",          "BtClear",
            "DriveComboBox1",  "EditLabel",       "SpinEditLabelSize", "ColorBox1",
            "Memo1",           "CheckBoxOutline", "ComboBoxV",         "ComboBoxH",
            "EditCommand",     "SpinEditUpdate",  "EditCaption",       "ColorBoxOutline",
            "SpinEditOutline", "Button2"};
        std::vector<std::string> visited;
        // The focus is read before each Tab, so the first entry is the control that has the focus
        // when the dialog opens.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const int id = GetDlgCtrlID(driver.Focus());
            const auto component = ComponentWithId(id);
            // "?" marks a focused window that is not one of the form's components.
            visited.push_back(component ? std::string(Row(*component).name) : "?");
            driver.PressKey(VK_TAB);
        }
        EXPECT_EQ(visited, expected);
    });
}

// True when the binding's field and the key's field are the same alternative of SettingsField and
// compare equal. A binding of another field type gives a null get_if and so false.
bool BindsField(const FieldBinding& binding, const SettingsField& field) {
    return std::visit(
        [&](const auto& row) {
            const auto* same = std::get_if<decltype(row.field)>(&field);
            return same && *same == row.field;
        },
        binding);
}

// The dialog fills and stores what its own table binds: a key left out would never reach the
// dialog, nor one bound twice be stored once.
TEST_F(SettingsDialogTest, EveryKeyHasOneBindingInTheKeysOrderToAControlOfItsKind) {
    // The table of bindings must match the keys one for one and in the same order. Each key is
    // bound once, to a control of the kind the binding expects, and every bound control except the
    // open-picture dialog exists as a window.
    const auto& keys = SettingsKeys();
    ASSERT_EQ(kFieldBindings.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i].writtenName);
        int bindings = 0;
        for (const FieldBinding& binding : kFieldBindings)
            if (BindsField(binding, keys[i].field)) ++bindings;
        EXPECT_EQ(bindings, 1);
        EXPECT_TRUE(BindsField(kFieldBindings[i], keys[i].field)) << "not in the keys' order";
        const Component control = BoundControl(kFieldBindings[i]);
        EXPECT_EQ(Row(control).kind, BoundKind(kFieldBindings[i])) << Row(control).name;
        if (Row(control).kind != ComponentKind::OpenPictureDialog)
            EXPECT_NE(form.Control(control), nullptr) << Row(control).name;
    }
}

// Each opening ends one way: Enter, Escape, WM_CLOSE, or a click on OK (Button2) or Cancel
// (Button3).
TEST_F(SettingsDialogTest, EnterIsOkEscapeAndClosingAreCancel) {
    EXPECT_EQ(RunModal([](Driver& driver) { driver.PressKey(VK_RETURN); }), DialogResult::Ok);
    EXPECT_EQ(RunModal([](Driver& driver) { driver.PressKey(VK_ESCAPE); }), DialogResult::Cancel);
    EXPECT_EQ(RunModal([](Driver& driver) { PostMessageW(driver.dialog(), WM_CLOSE, 0, 0); }),
              DialogResult::Cancel);
    EXPECT_EQ(RunModal([](Driver& driver) { driver.Click("Button2"); }), DialogResult::Ok);
    EXPECT_EQ(RunModal([](Driver& driver) { driver.Click("Button3"); }), DialogResult::Cancel);
}

// Values out of range show at the nearest limit and are stored that way on OK. Example: LabelSize
// 5 becomes 10, Update 99999 becomes 3600, and OutlineWidth 0 becomes 1. HorizontalPos 7 selects
// nothing and is stored as -1, and Drive 'D' is stored as 'd'.
TEST_F(SettingsDialogTest, OpeningBringsValuesIntoTheControlsRangesAndOkStoresThem) {
    SettingsRecord& r = record;
    // A missing picture is kept as the record's path. Opening does not clear it.
    r.IconSource = L"C:\\icons\\missing.png";
    r.LabelSize = 5;
    r.Update = 99999;
    r.OutlineWidth = 0;
    r.Drive = 'D';
    r.HorizontalPos = 7;
    r.VerticalPos = 0;
    r.LabelText = "Frei: $rgb.gb \xE4\xF6\xFC";  // 8-bit text in the ANSI code page
    r.Command = "\"C:\\Program Files\\x.exe\" /a";
    const DialogResult result = RunModal([](Driver& driver) {
        EXPECT_EQ(driver.Text("SpinEditLabelSize"), "10");
        EXPECT_EQ(driver.Text("SpinEditUpdate"), "3600");
        EXPECT_EQ(driver.Text("SpinEditOutline"), "1");
        EXPECT_EQ(driver.Selection("ComboBoxH"), -1);
        EXPECT_EQ(driver.SelectionText("ComboBoxV"), "Top");
        EXPECT_EQ(driver.SelectionText("ColorBox1"), "clWhite");
        EXPECT_EQ(driver.Text("EditLabel"), "Frei: $rgb.gb \xE4\xF6\xFC");
        driver.Click("Button2");
    });
    EXPECT_EQ(result, DialogResult::Ok);
    EXPECT_EQ(r.IconSource, L"C:\\icons\\missing.png");
    EXPECT_EQ(r.LabelSize, 10);
    EXPECT_EQ(r.Update, 3600);
    EXPECT_EQ(r.OutlineWidth, 1);
    EXPECT_EQ(r.Drive, 'd');
    EXPECT_EQ(r.HorizontalPos, -1);
    EXPECT_EQ(r.VerticalPos, 0);
    EXPECT_EQ(r.LabelColor, 0x00FFFFFF);
    EXPECT_EQ(r.OutlineColor, 0x00A6671A);
    EXPECT_TRUE(r.DrawOutline);
    EXPECT_EQ(r.LabelText, "Frei: $rgb.gb \xE4\xF6\xFC");
    EXPECT_EQ(r.Command, "\"C:\\Program Files\\x.exe\" /a");
    EXPECT_EQ(r.DockletCaption, "Drive: C -  Free: $rgb.gb - Total: $tgb.gb");
}

// A colour and the entry the two colour lists should show for it.
struct ColorCase {
    ColorValue value;
    const char* shown;  // the selected entry, "" for none
};

class ColorBoxTest : public SettingsDialogTest, public ::testing::WithParamInterface<ColorCase> {};

// Both colour lists get the same value, so one case checks both.
TEST_P(ColorBoxTest, ShowsTheEntryAndGivesTheValueBack) {
    record.LabelColor = GetParam().value;
    record.OutlineColor = GetParam().value;
    RunModal([](Driver& driver) {
        EXPECT_EQ(driver.SelectionText("ColorBox1"), GetParam().shown);
        EXPECT_EQ(driver.SelectionText("ColorBoxOutline"), GetParam().shown);
        driver.Click("Button2");
    });
    EXPECT_EQ(record.LabelColor, GetParam().value);
    EXPECT_EQ(record.OutlineColor, GetParam().value);
}

// 0x000000FF is red because a COLORREF holds red in its low byte. Each value, including one that
// selects no entry, must come back unchanged after OK.
INSTANTIATE_TEST_SUITE_P(
    Values, ColorBoxTest,
    ::testing::Values(ColorCase{0x00123456, "Custom..."}, ColorCase{0x000000FF, "clRed"},
                      ColorCase{0x00000000, "clBlack"},
                      ColorCase{static_cast<ColorValue>(0xFF00000F), "Custom..."},  // clBtnFace
                      ColorCase{0x1FFFFFFF, "Custom..."},                           // clNone
                      ColorCase{static_cast<ColorValue>(0xFF000000), ""}));

// F4 opens the list on the custom entry and Enter chooses it. The colour dialog is then filled
// through its RGB boxes and confirmed.
TEST_F(SettingsDialogTest, CustomEntryTakesTheColourPickedInTheColourDialog) {
    record.LabelColor = 0x00123456;
    RunModal([](Driver& driver) {
        driver.FocusOn("ColorBox1");
        driver.PressKey(VK_F4);  // open the list on the custom entry
        driver.PressKey(VK_RETURN);
        const HWND colors = WaitForDialogBox("Color");
        ASSERT_NE(colors, nullptr) << "no colour dialog";
        constexpr int kRed = 706, kGreen = 707, kBlue = 708;  // the dialog's RGB boxes
        SetDlgItemInt(colors, kRed, 1, FALSE);
        SetDlgItemInt(colors, kGreen, 2, FALSE);
        SetDlgItemInt(colors, kBlue, 3, FALSE);
        PostMessageW(colors, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(colors); }));
        driver.Click("Button2");
    });
    // Red 1, green 2 and blue 3 make 0x00030201, because a COLORREF holds blue in its high byte.
    EXPECT_EQ(record.LabelColor, 0x00030201);
}

// The box shows the typed 0 unchanged. Only OK brings it into range, to the minimum of 1.
TEST_F(SettingsDialogTest, TypingZeroIntoTheRefreshBoxAndPressingEnterStoresOne) {
    const DialogResult result = RunModal([](Driver& driver) {
        driver.TypeInto("SpinEditUpdate", "0");
        EXPECT_EQ(driver.Text("SpinEditUpdate"), "0");
        driver.PressKey(VK_RETURN);
    });
    EXPECT_EQ(result, DialogResult::Ok);
    EXPECT_EQ(record.Update, 1);
}

// FocusOn selects the text, so one backspace empties the box. An empty box is stored as the
// minimum, 10.
TEST_F(SettingsDialogTest, AnEmptiedSizeBoxGivesItsMinimum) {
    RunModal([](Driver& driver) {
        driver.FocusOn("SpinEditLabelSize");
        driver.TypeText("\b");
        EXPECT_EQ(driver.Text("SpinEditLabelSize"), "");
        driver.Click("Button2");
    });
    EXPECT_EQ(record.LabelSize, 10);
}

// Letters are dropped while digits and '-' are kept, so "7a0x0-0" becomes "700-0". Tabbing out
// clamps 7000 to 3600 and 0 to 1. The up key steps the size from 24 to 25.
TEST_F(SettingsDialogTest, SpinBoxRefusesLettersAndBringsTypedValuesIntoRangeOnLeaving) {
    RunModal([](Driver& driver) {
        driver.TypeInto("SpinEditUpdate", "7a0x0-0");
        EXPECT_EQ(driver.Text("SpinEditUpdate"), "700-0");
        // FocusOn selects the old text, so the typing replaces it rather than adding to it.
        driver.TypeInto("SpinEditUpdate", "7000");
        driver.PressKey(VK_TAB);
        EXPECT_EQ(driver.Text("SpinEditUpdate"), "3600");
        driver.TypeInto("SpinEditOutline", "0");
        driver.PressKey(VK_TAB);
        EXPECT_EQ(driver.Text("SpinEditOutline"), "1");
        driver.FocusOn("SpinEditLabelSize");
        driver.PressKey(VK_UP);
        EXPECT_EQ(driver.Text("SpinEditLabelSize"), "25");
    });
}

// Changes several controls, then cancels. Every field of the record must equal the copy taken
// before.
TEST_F(SettingsDialogTest, CancelLeavesTheRecordAsItWas) {
    // A letter that may have no entry in the drive list, which must still survive a cancel.
    record.Drive = 'q';
    const SettingsRecord before = record;
    const DialogResult result = RunModal([](Driver& driver) {
        driver.TypeInto("EditLabel", "changed");
        driver.TypeInto("SpinEditLabelSize", "50");
        driver.Click("CheckBoxOutline");
        driver.FocusOn("ComboBoxH");
        driver.PressKey(VK_DOWN);
        driver.Click("Button3");
    });
    EXPECT_EQ(result, DialogResult::Cancel);
    const SettingsRecord& after = record;
    EXPECT_EQ(after.IconSource, before.IconSource);
    EXPECT_EQ(after.LabelColor, before.LabelColor);
    EXPECT_EQ(after.LabelText, before.LabelText);
    EXPECT_EQ(after.LabelSize, before.LabelSize);
    EXPECT_EQ(after.Drive, before.Drive);
    EXPECT_EQ(after.Command, before.Command);
    EXPECT_EQ(after.Update, before.Update);
    EXPECT_EQ(after.DrawOutline, before.DrawOutline);
    EXPECT_EQ(after.OutlineWidth, before.OutlineWidth);
    EXPECT_EQ(after.OutlineColor, before.OutlineColor);
    EXPECT_EQ(after.VerticalPos, before.VerticalPos);
    EXPECT_EQ(after.HorizontalPos, before.HorizontalPos);
    EXPECT_EQ(after.DockletCaption, before.DockletCaption);
}

// A cancelled opening leaves typed text and the cleared check box in the controls. The next
// opening must show the record's caption and its DrawOutline again.
TEST_F(SettingsDialogTest, EveryOpeningFillsTheControlsFromTheRecordAgain) {
    RunModal([](Driver& driver) {
        driver.TypeInto("EditCaption", "typed");
        driver.Click("CheckBoxOutline");
        driver.Click("Button3");
    });
    record.DockletCaption = "from the record";
    RunModal([](Driver& driver) {
        EXPECT_EQ(driver.Text("EditCaption"), "from the record");
        EXPECT_TRUE(driver.Visible("GroupBox4"));
    });
}

// The outline group box is shown and hidden on each click, without waiting for OK.
TEST_F(SettingsDialogTest, OutlineGroupFollowsTheCheckBoxAtOnce) {
    record.DrawOutline = false;
    RunModal([](Driver& driver) {
        EXPECT_FALSE(driver.Visible("GroupBox4"));
        driver.Click("CheckBoxOutline");
        EXPECT_TRUE(driver.Visible("GroupBox4"));
        driver.Click("CheckBoxOutline");
        EXPECT_FALSE(driver.Visible("GroupBox4"));
        driver.Click("CheckBoxOutline");
        driver.Click("Button2");
    });
    EXPECT_TRUE(record.DrawOutline);
}

// Typing into the vertical list drops it open, while typing into the horizontal list only selects.
// In both, the first letter selects the matching entry.
TEST_F(SettingsDialogTest, VerticalPositionListOpensAsSoonAsTheUserTypes) {
    RunModal([](Driver& driver) {
        driver.FocusOn("ComboBoxV");
        driver.TypeText("t");
        EXPECT_TRUE(SendMessageW(driver.Control("ComboBoxV"), CB_GETDROPPEDSTATE, 0, 0));
        EXPECT_EQ(driver.SelectionText("ComboBoxV"), "Top");
        // Closes the dropped list before the focus moves on.
        SendMessageW(driver.Control("ComboBoxV"), CB_SHOWDROPDOWN, FALSE, 0);
        driver.FocusOn("ComboBoxH");
        driver.TypeText("l");
        EXPECT_FALSE(SendMessageW(driver.Control("ComboBoxH"), CB_GETDROPPEDSTATE, 0, 0));
        EXPECT_EQ(driver.SelectionText("ComboBoxH"), "Left");
    });
}

// The prefix always has drive C and, mapped to the root, drive Z.
TEST_F(SettingsDialogTest, DriveLetterWithoutEntryIsHeldWhileTheListKeepsItsSelection) {
    // Bit 0 of GetLogicalDrives is A, so this finds the highest letter from y down that is not
    // mapped. The search starts at y because z is mapped to the root.
    char unmapped = 'y';
    while (GetLogicalDrives() & (1u << (unmapped - 'a'))) --unmapped;
    RunModal([](Driver& driver) {
        EXPECT_EQ(driver.SelectionText("DriveComboBox1").substr(0, 2), "c:");
    });
    // The held letter is given in upper case and comes back in lower case after OK. The list
    // meanwhile shows c:.
    record.Drive = static_cast<char>(unmapped - 'a' + 'A');
    RunModal([](Driver& driver) {
        EXPECT_EQ(driver.SelectionText("DriveComboBox1").substr(0, 2), "c:");
        driver.Click("Button2");
    });
    EXPECT_EQ(record.Drive, unmapped);
}

// End moves to the last entry, which is z: because the prefix maps Z.
TEST_F(SettingsDialogTest, ChoosingADriveMakesItsLetterCurrent) {
    std::string chosen;
    RunModal([&](Driver& driver) {
        driver.FocusOn("DriveComboBox1");
        driver.PressKey(VK_END);
        chosen = driver.SelectionText("DriveComboBox1");
        driver.Click("Button2");
    });
    ASSERT_EQ(chosen.substr(0, 2), "z:");
    EXPECT_EQ(record.Drive, 'z');
}

// The second ShowModal runs on the UI thread, inside the open dialog's loop. The flush waits until
// the host has handled it and caught its Exception. The first dialog must stay open and still
// return Ok.
TEST_F(SettingsDialogTest, ASecondShowModalWhileOpenFailsAndTheOpenDialogCarriesOn) {
    const DialogResult result = RunModal([](Driver& driver) {
        PostMessageW(driver.host(), kReenter, 0, 0);
        driver.Flush();
        EXPECT_TRUE(IsWindowVisible(driver.dialog()));
        driver.Click("Button2");
    });
    EXPECT_EQ(result, DialogResult::Ok);
    ASSERT_TRUE(host.reentryError);
    EXPECT_EQ(*host.reentryError, "Cannot make a visible window modal");
    EXPECT_FALSE(host.reentryResult);
}

// The host window is disabled while the dialog is open and enabled again after. No visible window
// with the dialog's title is left behind.
TEST_F(SettingsDialogTest, OtherWindowsOfTheThreadTakeNoInputWhileOpen) {
    ASSERT_TRUE(IsWindowEnabled(host.get()));
    RunModal([&](Driver&) { EXPECT_FALSE(IsWindowEnabled(host.get())); });
    EXPECT_TRUE(IsWindowEnabled(host.get()));
    EXPECT_FALSE(IsWindowVisible(FindWindowA(nullptr, kCaption)));
}

// The expected path is the executable's folder, kept with its trailing backslash, followed by the
// default icon's relative path. Clear writes it into the record at once, so it holds after a
// cancel and again after a later OK.
TEST_F(SettingsDialogTest, ClearStoresTheDefaultIconPathAtOnceEvenWhenCancelled) {
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, sizeof(exe));
    std::string expected = exe;
    expected.erase(expected.find_last_of('\\') + 1);
    expected += "Docklets\\Spacegauge\\default.png";
    record.IconSource = WriteRedPng("clear_before.png");
    RunModal([](Driver& driver) {
        EXPECT_TRUE(PreviewCentreBecomes(driver, RGB(255, 0, 0)));
        driver.Click("BtClear");
        driver.Click("Button3");
    });
    EXPECT_EQ(Narrow(record.IconSource), expected);
    RunModal([](Driver& driver) { driver.Click("Button2"); });
    EXPECT_EQ(Narrow(record.IconSource), expected);
}

// The old path does not exist, so the preview starts as plain button face. Picking the red file
// shows it at once and stores the path even though the dialog is then cancelled.
TEST_F(SettingsDialogTest, ChangeStoresThePickedPathAtOnceAndShowsThePicture) {
    const std::wstring picture = WriteRedPng("picked.png");
    record.IconSource = L"C:\\old.png";
    RunModal([&](Driver& driver) {
        EXPECT_TRUE(PreviewCentreBecomes(driver, GetSysColor(COLOR_BTNFACE)));
        ChooseInFileDialog(driver, picture);
        EXPECT_TRUE(PreviewCentreBecomes(driver, RGB(255, 0, 0)));
        driver.Click("Button3");
    });
    EXPECT_EQ(record.IconSource, picture);
}

// Cancelling the file dialog keeps the red picture and its name. Picking a missing file is
// accepted, blanks the preview and is stored.
TEST_F(SettingsDialogTest, ChangeAcceptsAFileThatDoesNotExistAndCancelKeepsTheName) {
    const std::wstring missing = (TempFolder() / "not_there.png").wstring();
    record.IconSource = WriteRedPng("kept.png");
    RunModal([&](Driver& driver) {
        ChooseInFileDialog(driver, std::nullopt);
        EXPECT_TRUE(PreviewCentreBecomes(driver, RGB(255, 0, 0)));
        ChooseInFileDialog(driver, missing);
        EXPECT_TRUE(PreviewCentreBecomes(driver, GetSysColor(COLOR_BTNFACE)));
        driver.Click("Button2");
    });
    EXPECT_EQ(record.IconSource, missing);
}

// The file dialog's own preview shows the current icon. It is found as the Static child with ID
// 1200.
TEST_F(SettingsDialogTest, FileDialogPreviewsTheCurrentPicture) {
    record.IconSource = WriteRedPng("previewed.png");
    RunModal([](Driver& driver) {
        PostMessageW(driver.Control("BtChange"), BM_CLICK, 0, 0);
        const HWND box = WaitForDialogBox("Open");
        ASSERT_NE(box, nullptr) << "no file dialog";
        HWND preview = nullptr;
        for (const HWND window : ChildWindows(box)) {
            constexpr int kPreviewId = 1200;
            if (GetDlgCtrlID(window) == kPreviewId && ClassName(window) == "Static")
                preview = window;
        }
        ASSERT_NE(preview, nullptr) << "no preview in the file dialog";
        // Pixels off the screen cannot be read back.
        SetWindowPos(box, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_TRUE(WaitUntil([&] {
            UpdateWindow(preview);
            RECT client{};
            GetClientRect(preview, &client);
            return PixelAt(preview, client.right / 2, client.bottom / 2) == RGB(255, 0, 0);
        }));
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
    });
}

TEST_F(SettingsDialogTest, AnIconThatIsNoPictureIsReportedAndTheDialogOpensWithoutPreview) {
    // A file with the png name but text inside, which cannot be decoded as a picture.
    const auto broken = TempFolder() / "broken.png";
    std::ofstream(broken) << "not a picture";
    record.IconSource = broken.wstring();
    // Looked at once before the dialog opens: the dialog reports what comes while it opens (a
    // look at the file's stamp, then), not a first decode that a busy machine makes late; and
    // its drive counts as prompt however long the drive list's questions take meanwhile. The
    // workers of this process are made here, with that bound.
    SetEnvironmentVariableW(L"SPACEGAUGE_PROMPT_MS", L"60000");
    // Asks the shared picture store until it gives a fresh answer for the broken file, each ask
    // bounded by 1 s. The report that follows then comes while the dialog opens.
    ASSERT_TRUE(WaitUntil([&] {
        return spacegauge::Pictures().Ask({broken.wstring()}, spacegauge::Deadline(1000)).fresh;
    }));
    std::string boxText;
    std::atomic<bool> boxAnswered{false};
    // Answers the report box titled Spacegauge from a third thread. The box comes while the UI
    // thread is inside ShowModal, and the script thread is busy with the dialog.
    std::thread watcher([&] {
        const HWND box = WaitForDialogBox("Spacegauge");
        if (!box) return;
        boxText = WindowText(GetDlgItem(box, refhost::kMessageBoxTextId));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        WaitUntil([&] { return !IsWindow(box); });
        boxAnswered = true;
    });
    const DialogResult result = RunModal([&](Driver& driver) {
        // The preview is the button face before any answer has come too: the box, which comes
        // with the answer, is what tells that it has.
        EXPECT_TRUE(WaitUntil([&] { return boxAnswered.load(); })) << "no box came";
        EXPECT_TRUE(PreviewCentreBecomes(driver, GetSysColor(COLOR_BTNFACE)));
        driver.Click("Button2");
    });
    watcher.join();
    EXPECT_EQ(result, DialogResult::Ok);
    // The report names the file, so the user can tell which icon failed.
    EXPECT_NE(boxText.find("broken.png"), std::string::npos) << boxText;
}

// ---------------------------------------------------------------------------------------------
// What a user meets beyond the design's table, driven the way the user meets it.

TEST_F(SettingsDialogTest, ARecordWithoutADriveShowsAndStoresTheKeysDefault) {
    // With an entry for z the list shows z:. A null Drive falls back to the key's default c, both
    // in the list and in the stored record.
    record.Drive = 'z';
    RunModal([](Driver& driver) {
        EXPECT_EQ(driver.SelectionText("DriveComboBox1").substr(0, 2), "z:");
    });
    record.Drive = '\0';  // a read that stopped before the Drive key
    RunModal([](Driver& driver) {
        EXPECT_EQ(driver.SelectionText("DriveComboBox1").substr(0, 2), "c:");
        driver.Click("Button2");
    });
    EXPECT_EQ(record.Drive, 'c');
}

// The held letter has no entry, so the list shows the one chosen before; choosing that one
// again with the keyboard changes no selection.
TEST_F(SettingsDialogTest, ChoosingTheShownDriveMakesItCurrent) {
    // The first opening is cancelled so that c: is the entry chosen before. Then a letter with no
    // entry is held while the list shows c:.
    char unmapped = 'y';
    while (GetLogicalDrives() & (1u << (unmapped - 'a'))) --unmapped;
    RunModal([](Driver& driver) { driver.Click("Button3"); });
    record.Drive = unmapped;
    RunModal([](Driver& driver) {
        ASSERT_EQ(driver.SelectionText("DriveComboBox1").substr(0, 2), "c:");
        driver.FocusOn("DriveComboBox1");
        // F4 drops the list. Enter in the open list must only close it, not press OK.
        driver.PressKey(VK_F4);
        ASSERT_TRUE(SendMessageW(driver.Control("DriveComboBox1"), CB_GETDROPPEDSTATE, 0, 0));
        driver.PressKey(VK_RETURN);
        EXPECT_FALSE(SendMessageW(driver.Control("DriveComboBox1"), CB_GETDROPPEDSTATE, 0, 0));
        EXPECT_TRUE(IsWindowVisible(driver.dialog())) << "Enter in the open list closed the dialog";
        driver.Click("Button2");
    });
    // Choosing the shown c: again makes it the current letter, although the list's selection did
    // not change.
    EXPECT_EQ(record.Drive, 'c');
}

// Any colour dialog of this process, shown or still being set up.
HWND FindColourDialog() {
    // Looks at every top-level window of this process whose class is the standard dialog class
    // #32770 and whose title is Color. Caption sends no message, so a dialog whose thread is busy
    // is found without waiting.
    std::vector<HWND> windows;
    EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&windows));
    for (const HWND window : windows) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId() && ClassName(window) == "#32770" &&
            Caption(window) == "Color") {
            return window;
        }
    }
    return nullptr;
}

// After the keys were handled and whatever they posted in turn: no colour dialog. One that
// came is cancelled, so the test goes on.
void ExpectNoColourDialog(Driver& driver, const char* after) {
    // Settle first, so a colour dialog that a posted message would open has had its chance to
    // appear.
    driver.Settle();
    if (const HWND colors = FindColourDialog()) {
        ADD_FAILURE() << "the colour dialog opened after " << after;
        PostMessageW(colors, WM_COMMAND, IDCANCEL, 0);
        WaitUntil([&] { return !IsWindow(colors); });
        driver.Settle();
    }
}

// Cancels the colour dialog that must be open now; false when none came.
bool CancelColourDialog(Driver& driver) {
    // The wait is up to 30 s for the dialog to show. After it closes, Settle lets the colour list
    // react to the cancel.
    const HWND colors = WaitForDialogBox("Color");
    if (!colors) return false;
    PostMessageW(colors, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(colors); }));
    driver.Settle();
    return true;
}

// The custom entry holds a colour from an earlier opening.
class ColourBoxChoiceTest : public SettingsDialogTest {
  protected:
    // One cancelled opening with a custom colour leaves that colour in the custom entry. The tests
    // then open again with other colours.
    ColourBoxChoiceTest() {
        record.LabelColor = kLeftOver;
        record.OutlineColor = kLeftOver;
        RunModal([](Driver& driver) { driver.Click("Button3"); });
    }
    static constexpr ColorValue kLeftOver = 0x00123456;
};

// Home, Down, Up and typing c in the closed list may select the custom entry but must never open
// the colour dialog. Down from there selects clBlack, which OK stores as 0.
TEST_F(ColourBoxChoiceTest, BrowsingTheClosedListNeverOpensTheColourDialog) {
    record.LabelColor = 0x00FFFFFF;
    RunModal([](Driver& driver) {
        driver.FocusOn("ColorBox1");
        driver.PressKey(VK_HOME);
        EXPECT_EQ(driver.SelectionText("ColorBox1"), "Custom...");
        ExpectNoColourDialog(driver, "Home");
        driver.PressKey(VK_DOWN);
        driver.PressKey(VK_UP);
        EXPECT_EQ(driver.SelectionText("ColorBox1"), "Custom...");
        ExpectNoColourDialog(driver, "Down, Up");
        driver.PressKey(VK_END);
        driver.TypeText("c");
        EXPECT_EQ(driver.SelectionText("ColorBox1"), "Custom...");
        ExpectNoColourDialog(driver, "typing c");
        driver.PressKey(VK_DOWN);
        EXPECT_EQ(driver.SelectionText("ColorBox1"), "clBlack");
        driver.Click("Button2");
    });
    EXPECT_EQ(record.LabelColor, 0x00000000);
}

// Enter on the custom entry in the closed list opens the colour dialog instead of pressing OK.
// Cancelling it puts clWhite back, and a second Enter is then OK.
TEST_F(ColourBoxChoiceTest, EnterConfirmsCustomInTheClosedListAndCancelPutsThePreviousBack) {
    record.LabelColor = 0x00FFFFFF;
    RunModal([](Driver& driver) {
        driver.FocusOn("ColorBox1");
        driver.TypeText("c");
        ASSERT_EQ(driver.SelectionText("ColorBox1"), "Custom...");
        ExpectNoColourDialog(driver, "typing c");
        // Posted without a flush. CancelColourDialog waits for the colour dialog itself.
        PostMessageW(driver.Focus(), WM_KEYDOWN, VK_RETURN, 0);
        ASSERT_TRUE(CancelColourDialog(driver)) << "Enter on Custom... opened no colour dialog";
        EXPECT_TRUE(IsWindowVisible(driver.dialog())) << "Enter pressed OK as well";
        EXPECT_EQ(driver.SelectionText("ColorBox1"), "clWhite");
        driver.PressKey(VK_RETURN);  // back on a standard colour, Enter is OK again
        EXPECT_FALSE(IsWindowVisible(driver.dialog()));
    });
    EXPECT_EQ(record.LabelColor, 0x00FFFFFF);
}

// Home in the open list only moves the selection. Enter chooses the custom entry, and cancelling
// the colour dialog restores clRed.
TEST_F(ColourBoxChoiceTest, CancelAfterChoosingCustomInTheOpenListKeepsThePreviousColour) {
    record.OutlineColor = 0x000000FF;
    RunModal([](Driver& driver) {
        driver.FocusOn("ColorBoxOutline");
        driver.PressKey(VK_F4);
        driver.PressKey(VK_HOME);
        ExpectNoColourDialog(driver, "Home in the open list");
        driver.PressKey(VK_RETURN);
        ASSERT_TRUE(CancelColourDialog(driver)) << "choosing Custom... opened no colour dialog";
        EXPECT_EQ(driver.SelectionText("ColorBoxOutline"), "clRed");
        driver.Click("Button2");
    });
    EXPECT_EQ(record.OutlineColor, 0x000000FF);
}

// A click on an entry of the open list, as the mouse gives it.
void ClickListEntry(Driver& driver, std::string_view box, int index) {
    // Takes the dropped list's own window from the combo box. It moves the mouse to the centre of
    // the entry's rectangle, in the list's client coordinates, then presses and releases there.
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(driver.Control(box), &info));
    RECT entry{};
    SendMessageW(info.hwndList, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&entry));
    const LPARAM point = MAKELPARAM((entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2);
    PostMessageW(info.hwndList, WM_MOUSEMOVE, 0, point);
    PostMessageW(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(info.hwndList, WM_LBUTTONUP, 0, point);
    driver.Flush();
}

// Index 0 is the custom entry and index 10 is clRed, as in the colour list checked above. Only the
// custom entry opens the colour dialog.
TEST_F(ColourBoxChoiceTest, ClickingCustomInTheOpenListOpensTheColourDialog) {
    record.LabelColor = 0x00FFFFFF;
    RunModal([](Driver& driver) {
        driver.FocusOn("ColorBox1");
        driver.PressKey(VK_F4);
        ClickListEntry(driver, "ColorBox1", 0);
        ASSERT_TRUE(CancelColourDialog(driver)) << "clicking Custom... opened no colour dialog";
        EXPECT_EQ(driver.SelectionText("ColorBox1"), "clWhite");
        driver.PressKey(VK_F4);
        ClickListEntry(driver, "ColorBox1", 10);
        ExpectNoColourDialog(driver, "clicking clRed");
        EXPECT_EQ(driver.SelectionText("ColorBox1"), "clRed");
        driver.Click("Button2");
    });
    EXPECT_EQ(record.LabelColor, 0x000000FF);
}

// The record's colour shows as the custom entry. Choosing it again and cancelling keeps it, and
// Enter afterwards is OK.
TEST_F(ColourBoxChoiceTest, ReopeningCustomAndCancellingKeepsTheCustomColour) {
    record.LabelColor = 0x00654321;
    RunModal([](Driver& driver) {
        driver.FocusOn("ColorBox1");
        driver.PressKey(VK_F4);
        driver.PressKey(VK_RETURN);
        ASSERT_TRUE(CancelColourDialog(driver));
        EXPECT_EQ(driver.SelectionText("ColorBox1"), "Custom...");
        driver.PressKey(VK_RETURN);  // Custom... was the colour already: Enter is OK
        EXPECT_FALSE(IsWindowVisible(driver.dialog()));
    });
    EXPECT_EQ(record.LabelColor, 0x00654321);
}

// A path that never existed and a picked file, both named in the thread's code page, must reach
// the record as the same wide strings.
TEST_F(SettingsDialogTest, TheIconPathGoesThroughTheThreadsCodePageBothWays) {
    const ForeignLocale foreign = LocaleUnlikeTheSystems();
    const ThreadLocaleScope locale(foreign.locale);
    ASSERT_NE(ThreadCodePage(), GetACP()) << "cannot run the thread in another code page";
    const std::wstring kept = L"C:\\" + std::wstring(foreign.name) + L"\\kept.png";
    const std::wstring picked = WriteRedPng(foreign.name + std::wstring(L".png"));
    record.IconSource = kept;
    RunModal([](Driver& driver) { driver.Click("Button2"); });
    EXPECT_EQ(record.IconSource, kept);
    RunModal([&](Driver& driver) {
        ChooseInFileDialog(driver, picked);
        EXPECT_TRUE(PreviewCentreBecomes(driver, RGB(255, 0, 0)));
        driver.Click("Button2");
    });
    EXPECT_EQ(record.IconSource, picked);
    EXPECT_EQ(record.IconSource, picked);
}

// The label text is stored as bytes of the system code page, while the thread runs in another one.
// Those bytes must show as the right characters, and typed wide text must come back in the system
// code page.
TEST_F(SettingsDialogTest, TextsOfTheEditBoxesAreInTheSystemsCodePageWhateverTheThreads) {
    const ForeignLocale foreign = LocaleUnlikeTheSystems();
    const ThreadLocaleScope locale(foreign.locale);
    ASSERT_NE(ThreadCodePage(), GetACP()) << "cannot run the thread in another code page";
    const std::wstring wide = SystemTextThreadWouldMisread() + L": $up%";
    const std::string label = InSystemCodePage(wide);
    // Guards the premise: in the thread's code page the same characters must give other bytes.
    ASSERT_NE(InThreadCodePage(wide), label) << "the two code pages agree on these characters";
    record.LabelText = label;
    const std::wstring typed = SystemTextThreadWouldMisread() + L".exe";
    RunModal([&](Driver& driver) {
        wchar_t shown[64] = L"";
        GetWindowTextW(driver.Control("EditLabel"), shown, 64);
        EXPECT_EQ(std::wstring(shown), wide);
        // Sets the command text as wide characters directly, so no code-page conversion of typing
        // takes part.
        SetWindowTextW(driver.Control("EditCommand"), typed.c_str());
        driver.Click("Button2");
    });
    EXPECT_EQ(record.LabelText, label);
    EXPECT_EQ(record.Command, InSystemCodePage(typed)) << "no character lost on the way in";
}

// Each text and the field it names, as a screen reader pairs them.
constexpr std::pair<const char*, const char*> kLabelledFields[] = {
    {"Label2", "SpinEditLabelSize"}, {"Label3", "ColorBox1"},      {"Label1", "EditLabel"},
    {"Label10", "ComboBoxV"},        {"Label11", "ComboBoxH"},     {"Label9", "SpinEditOutline"},
    {"Label8", "ColorBoxOutline"},   {"Label5", "SpinEditUpdate"}, {"Label4", "EditCommand"},
    {"Label12", "EditCaption"},
};

// Each label comes just before its field in window order, and the label's right edge does not pass
// the field's left edge.
TEST_F(SettingsDialogTest, EveryTextComesJustBeforeItsFieldInTheWindowOrderAndClearOfIt) {
    RunModal([](Driver& driver) {
        for (const auto& [label, field] : kLabelledFields) {
            SCOPED_TRACE(label);
            EXPECT_EQ(GetWindow(driver.Control(label), GW_HWNDNEXT), driver.Control(field));
            EXPECT_LE(PlaceInParent(driver.Control(label)).right,
                      PlaceInParent(driver.Control(field)).left);
        }
        // The notes follow the spin box they explain, behind its buttons.
        for (const auto& [field, note] :
             {std::pair{"SpinEditLabelSize", "Label7"}, std::pair{"SpinEditUpdate", "Label6"}}) {
            // For a spin edit, the up-down buttons follow it, and the note follows the buttons.
            const HWND buttons = GetWindow(driver.Control(field), GW_HWNDNEXT);
            EXPECT_EQ(ClassName(buttons), "msctls_updown32") << field;
            EXPECT_EQ(GetWindow(buttons, GW_HWNDNEXT), driver.Control(note)) << field;
        }
    });
}

// Asks the control's client accessible object for its own name. It gives a marker text when there
// is no object or no name. SysFreeString accepts the null name of a failed call.
std::wstring AccessibleName(HWND window) {
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&accessible))) ||
        !accessible) {
        return L"(no accessible object)";
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    const HRESULT result = accessible->get_accName(self, &name);
    std::wstring text = result == S_OK && name ? name : L"(no name)";
    SysFreeString(name);
    accessible->Release();
    return text;
}

// Wine's accessibility layer names edit boxes after the text before them, as Windows does for
// every field; its combo boxes have no name yet, so they are checked by the order above.
TEST_F(SettingsDialogTest, AScreenReaderNamesEachEditBoxAfterItsText) {
    // Only edit fields are checked. The caption is widened character by character, which matches
    // for the dialog's ASCII labels.
    RunModal([](Driver& driver) {
        for (const auto& [label, field] : kLabelledFields) {
            if (ClassName(driver.Control(field)) != "Edit") continue;
            const std::string caption = driver.Text(label);
            EXPECT_EQ(AccessibleName(driver.Control(field)),
                      std::wstring(caption.begin(), caption.end()))
                << field;
        }
    });
}

// The help text takes the focus from Tab without selecting its text, and the next Tab moves on to
// the check box.
TEST_F(SettingsDialogTest, TabbingIntoTheHelpTextSelectsNothing) {
    RunModal([](Driver& driver) {
        driver.FocusOn("ColorBox1");
        driver.PressKey(VK_TAB);
        ASSERT_EQ(driver.Focus(), driver.Control("Memo1"));
        DWORD start = 0, end = 0;
        SendMessageW(driver.Control("Memo1"), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, end);
        // Tab goes on instead of being typed.
        driver.PressKey(VK_TAB);
        EXPECT_EQ(driver.Focus(), driver.Control("CheckBoxOutline"));
    });
}

// The window manager tells a per-monitor window of a new DPI with WM_DPICHANGED; every
// opening starts from the DPI of the screen it opens on.
TEST_F(SettingsDialogTest, ANewDpiLaysTheDialogOutAgainAndTheNextOpeningFollowsTheScreen) {
    // Example: 96 dpi gives 144 as the other DPI.
    const int screenDpi = ScreenDpi();
    const int otherDpi = screenDpi * 3 / 2;
    record.DrawOutline = true;
    RunModal([&](Driver& driver) {
        ExpectLayoutAt(driver, screenDpi);
        RECT suggested{};
        GetWindowRect(driver.dialog(), &suggested);
        OffsetRect(&suggested, 10, 10);
        // Sent from the script thread, so the call returns only after the UI thread has handled
        // it. The rectangle suggests a place 10 pixels down and right, where the dialog must move.
        SendMessageW(driver.dialog(), WM_DPICHANGED, MAKEWPARAM(otherDpi, otherDpi),
                     reinterpret_cast<LPARAM>(&suggested));
        driver.Flush();
        {
            SCOPED_TRACE("after WM_DPICHANGED");
            ExpectLayoutAt(driver, otherDpi);
        }
        RECT frame{};
        GetWindowRect(driver.dialog(), &frame);
        EXPECT_EQ(frame.left, suggested.left);
        EXPECT_EQ(frame.top, suggested.top);
        // Typing still works after the new layout, and the value survives into the text.
        driver.TypeInto("EditCaption", "kept");
        EXPECT_EQ(driver.Text("EditCaption"), "kept");
        driver.Click("Button2");
    });
    // The DPI given by WM_DPICHANGED does not carry over. The next opening is laid out at the
    // screen's DPI.
    RunModal([&](Driver& driver) {
        SCOPED_TRACE("the next opening");
        ExpectLayoutAt(driver, screenDpi);
    });
}

// ---------------------------------------------------------------------------------------------

struct SpinTextCase {
    const char* text;
    int expected;  // within 10..100
};

class SpinValueFromTextTest : public ::testing::TestWithParam<SpinTextCase> {};

// The result is clamped to the 10 to 100 passed in.
TEST_P(SpinValueFromTextTest, IsAlwaysWithinTheRange) {
    EXPECT_EQ(SpinValueFromText(GetParam().text, 10, 100), GetParam().expected);
}

// Text that is not a number gives the minimum, and numbers out of range give the nearest limit,
// including ones too big for int. The case "$20" is expected as 32, which is 0x20 read as
// hexadecimal.
INSTANTIATE_TEST_SUITE_P(Texts, SpinValueFromTextTest,
                         ::testing::Values(SpinTextCase{"50", 50}, SpinTextCase{"5", 10},
                                           SpinTextCase{"101", 100}, SpinTextCase{"", 10},
                                           SpinTextCase{"abc", 10}, SpinTextCase{"1.5", 10},
                                           SpinTextCase{"+60", 60}, SpinTextCase{"-60", 10},
                                           SpinTextCase{"99999999999", 100},
                                           SpinTextCase{"-99999999999", 10},
                                           SpinTextCase{"$20", 32}, SpinTextCase{" 70", 70}));

struct DriveTextCase {
    char letter;
    UINT type;
    const char* detail;
    const char* expected;
};

class DriveItemTextTest : public ::testing::TestWithParam<DriveTextCase> {};

TEST_P(DriveItemTextTest, ShowsLetterColonAndLabelOrShareInLowerCase) {
    EXPECT_EQ(DriveItemText(GetParam().letter, GetParam().type, GetParam().detail),
              GetParam().expected);
}

// The letter and detail come out in lower case. A drive with an empty detail shows "[]", except a
// removable drive, which shows no brackets. A network drive shows its share without brackets.
INSTANTIATE_TEST_SUITE_P(Kinds, DriveItemTextTest,
                         ::testing::Values(DriveTextCase{'c', DRIVE_FIXED, "System", "c: [system]"},
                                           DriveTextCase{'D', DRIVE_CDROM, "", "d: []"},
                                           DriveTextCase{'a', DRIVE_REMOVABLE, "", "a:"},
                                           DriveTextCase{'n', DRIVE_REMOTE, "\\\\Server\\Share",
                                                         "n: \\\\server\\share"},
                                           DriveTextCase{'r', DRIVE_RAMDISK, "RAM", "r: [ram]"}));

struct FitCase {
    int width, height;
    RECT expected;  // in a 145 x 145 box
};

class FitPictureTest : public ::testing::TestWithParam<FitCase> {};

// Example: 290 by 145 halves to 145 by 72.5, centred at top 36 and bottom 109. A smaller picture
// such as 32 by 32 is enlarged to fill the box.
TEST_P(FitPictureTest, ScalesToFitKeepingProportionsAndCentres) {
    const RECT place = FitPicture(GetParam().width, GetParam().height, RECT{0, 0, 145, 145});
    EXPECT_EQ(place.left, GetParam().expected.left);
    EXPECT_EQ(place.top, GetParam().expected.top);
    EXPECT_EQ(place.right, GetParam().expected.right);
    EXPECT_EQ(place.bottom, GetParam().expected.bottom);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FitPictureTest,
                         ::testing::Values(FitCase{256, 256, {0, 0, 145, 145}},
                                           FitCase{32, 32, {0, 0, 145, 145}},
                                           FitCase{290, 145, {0, 36, 145, 109}},
                                           FitCase{50, 100, {36, 0, 109, 145}}));

}  // namespace
}  // namespace spacegauge
