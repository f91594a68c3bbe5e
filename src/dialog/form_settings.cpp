#include "dialog/form_settings.h"

#include <commctrl.h>

#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dialog/color_box.h"
#include "dialog/control_text.h"
#include "dialog/field_bindings.h"
#include "dialog/picture_view.h"
#include "dialog/spin_edit.h"
#include "dialog/visual_styles.h"
#include "dialog/window_dpi.h"
#include "settings/settings_paths.h"
#include "win32/exception.h"
#include "win32/scoped_handles.h"
#include "win32/text_convert.h"
#include "win32/this_module.h"

namespace spacegauge {
namespace {

using enum Component;

constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
constexpr int kModalResultOk = 1;
constexpr int kModalResultCancel = 2;

// A dialog template without controls: the table builds them, in pixels.
std::vector<WORD> EmptyDialogTemplate() {
    DLGTEMPLATE header{};
    header.style = kWindowStyle;
    constexpr std::size_t kWords = sizeof(DLGTEMPLATE) / sizeof(WORD);
    std::vector<WORD> words(kWords + 3, 0);  // then no menu, the dialog class, no title
    std::memcpy(words.data(), &header, sizeof(header));
    return words;
}

// The platform's standard report of an error inside the dialog.
void ShowStandardError(HWND owner, const char* message) {
    MessageBoxA(owner, message, "Spacegauge", MB_OK | MB_ICONERROR);
}

ScopedGdiFont FormFont(DpiScale scale) {
    const FormDescription& form = Form();
    return ScopedGdiFont(CreateFontW(-scale(form.fontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                     FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, form.fontName));
}

// Sizes the window for a client area of width x height, keeping its centre. The frame's share
// depends on the system and the DPI, so the estimate is checked against what comes out.
void SizeClientArea(HWND window, int width, int height) {
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, GetWindowLongW(window, GWL_STYLE), FALSE,
                       GetWindowLongW(window, GWL_EXSTYLE));
    for (int attempt = 0; attempt < 2; ++attempt) {
        RECT before{};
        GetWindowRect(window, &before);
        const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
        SetWindowPos(window, nullptr, (before.left + before.right - frameWidth) / 2,
                     (before.top + before.bottom - frameHeight) / 2, frameWidth, frameHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client{};
        GetClientRect(window, &client);
        if (client.right == width && client.bottom == height) return;
        frame.right += width - client.right;
        frame.bottom += height - client.bottom;
    }
}

void CentreOnScreen(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

// A dialog box owned by the window in `owner` (the colour or file dialog, a message box) is
// answered with Cancel.
BOOL CALLBACK CancelOwnedDialog(HWND window, LPARAM owner) {
    if (GetWindow(window, GW_OWNER) == reinterpret_cast<HWND>(owner) && IsWindowVisible(window)) {
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }
    return TRUE;
}

// The calling thread's other visible, enabled top-level windows, disabled for one scope.
class ThreadWindowsDisabled {
  public:
    explicit ThreadWindowsDisabled(HWND except) : except_(except) {
        EnumThreadWindows(GetCurrentThreadId(), &Collect, reinterpret_cast<LPARAM>(this));
        for (const HWND window : disabled_) EnableWindow(window, FALSE);
    }
    ~ThreadWindowsDisabled() {
        for (const HWND window : disabled_) {
            if (IsWindow(window)) EnableWindow(window, TRUE);
        }
    }
    ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
    ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;

  private:
    static BOOL CALLBACK Collect(HWND window, LPARAM self) {
        auto* disabler = reinterpret_cast<ThreadWindowsDisabled*>(self);
        if (window != disabler->except_ && IsWindowVisible(window) && IsWindowEnabled(window)) {
            disabler->disabled_.push_back(window);
        }
        return TRUE;
    }

    HWND except_;
    std::vector<HWND> disabled_;
};

}  // namespace

TFormSettings::TFormSettings() : scale_{ScreenDpi()} {
    const FormDescription& form = Form();
    dlgIcon_.filter = Row(dlgIcon).text;
    font_ = FormFont(scale_);

    const ScopedActivation styles(VisualStylesContext());
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&classes);
    const std::vector<WORD> dialogTemplate = EmptyDialogTemplate();
    window_.reset(CreateDialogIndirectParamW(
        ThisModule(), reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()), nullptr,
        &DialogProc, reinterpret_cast<LPARAM>(this)));
    if (!window_) throw Exception("Cannot create the settings window");
    const HWND window = window_.get();
    SetWindowTextA(window, form.caption);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    SizeClientArea(window, scale_(form.clientWidth), scale_(form.clientHeight));

    controls_ = CreateComponents(window, font_.get(), scale_);
    driveBox_.comboBox = Control(DriveComboBox1);
    SendMessageW(window, DM_SETDEFID, ControlId(Button2), 0);
}

TFormSettings::~TFormSettings() {
    // The window's last messages must not reach a half-destroyed object.
    SetWindowLongPtrW(window_.get(), DWLP_USER, 0);
}

INT_PTR CALLBACK TFormSettings::DialogProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        return FALSE;  // no controls yet to take the focus
    }
    auto* dialog = reinterpret_cast<TFormSettings*>(GetWindowLongPtrW(window, DWLP_USER));
    return dialog ? dialog->HandleMessage(message, wParam, lParam) : FALSE;
}

INT_PTR TFormSettings::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return TRUE;
        case WM_DRAWITEM:
            OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_CLOSE:
            modalResult_ = kModalResultCancel;
            return TRUE;
        case WM_CTLCOLORSTATIC:
            return OnControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_DPICHANGED: {
            // Sent to a window that lays itself out per monitor, on its way to another DPI.
            LayOut(DpiScale{HIWORD(wParam)});
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_.get(), nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

void TFormSettings::OnCommand(int id, int code, HWND control) {
    const auto component = ComponentWithId(id);
    if (!component) return;
    const ComponentRow& row = Row(*component);
    if (row.modalResult != 0 && code == BN_CLICKED) {
        modalResult_ = row.modalResult;
        return;
    }
    switch (*component) {
        case BtChange:
            if (code == BN_CLICKED) RunClickHandler(&TFormSettings::BtChangeClick);
            break;
        case BtClear:
            if (code == BN_CLICKED) RunClickHandler(&TFormSettings::BtClearClick);
            break;
        case CheckBoxOutline:
            if (code == BN_CLICKED) RunClickHandler(&TFormSettings::CheckBoxOutlineClick);
            break;
        case DriveComboBox1:
            // Choosing the entry already shown changes no selection: only the end of the choice
            // is told then.
            if (code == CBN_SELCHANGE || code == CBN_SELENDOK) DriveBoxChosen(driveBox_);
            break;
        case ColorBox1:
        case ColorBoxOutline:
            ColorBoxNotified(control, code);
            break;
        default:
            break;
    }
}

void TFormSettings::OnDrawItem(const DRAWITEMSTRUCT& item) {
    if (item.hwndItem == Control(DriveComboBox1)) {
        DrawDriveBoxItem(driveBox_, item);
    } else if (item.hwndItem == Control(ColorBox1) || item.hwndItem == Control(ColorBoxOutline)) {
        DrawColorBoxItem(item);
    }
}

INT_PTR TFormSettings::OnControlColor(HDC dc, HWND control) {
    // The help text is read-only but still a text to read: window colours, not the face's.
    if (control != Control(Memo1)) return FALSE;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
}

void TFormSettings::RunClickHandler(void (TFormSettings::*handler)()) {
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        ShowStandardError(window_.get(), error.what());
    }
}

DialogResult TFormSettings::ShowModal(SettingsRecord& record) {
    const HWND window = window_.get();
    // A nested configure (the dock calls in from an error box of FormShow, say) must not
    // start a second session on the same window.
    if (inModalSession_ || IsWindowVisible(window)) {
        throw Exception("Cannot make a visible window modal");
    }
    const ValueScope<bool> session(inModalSession_, true);
    const HWND previouslyActive = GetActiveWindow();
    modalResult_ = 0;
    pickedIcon_.reset();
    {
        const ThreadWindowsDisabled others(window);
        try {
            FormShow(record);
        } catch (const std::exception& error) {
            ShowStandardError(nullptr, error.what());
        }
        // Ended already (the plug-in was finalized while FormShow ran): never shown.
        if (modalResult_ == 0) {
            PlaceForShowing();
            ShowWindow(window, SW_SHOW);
            SetForegroundWindow(window);
            SendMessageW(window, WM_NEXTDLGCTL,
                         reinterpret_cast<WPARAM>(GetNextDlgTabItem(window, nullptr, FALSE)), TRUE);
            RunModalLoop();
        }
    }
    // The icon Change or Clear set is the record's from then on, Cancel or not.
    if (pickedIcon_) record.*kIconBinding.field = *std::exchange(pickedIcon_, std::nullopt);
    if (modalResult_ == kModalResultOk) CopyControlsToRecord(record);
    // Enabled again before hiding, so the activation can go back where it came from.
    ShowWindow(window, SW_HIDE);
    if (previouslyActive && IsWindow(previouslyActive)) SetActiveWindow(previouslyActive);
    return modalResult_ == kModalResultOk ? DialogResult::Ok : DialogResult::Cancel;
}

void TFormSettings::PlaceForShowing() {
    const HWND window = window_.get();
    // The screen's centre the first time, where the user left it later.
    const HMONITOR monitor = shownBefore_ ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                                          : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    const int dpi = WindowDpiOnMonitor(window, monitor);
    if (dpi != scale_.dpi) LayOut(DpiScale{dpi});
    if (!shownBefore_) CentreOnScreen(window);
    shownBefore_ = true;
}

void TFormSettings::LayOut(DpiScale scale) {
    const HWND window = window_.get();
    ScopedGdiFont font = FormFont(scale);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    SizeClientArea(window, scale(Form().clientWidth), scale(Form().clientHeight));
    LayOutComponents(controls_, font.get(), scale);
    font_ = std::move(font);  // nothing draws with the old one any more
    scale_ = scale;
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TFormSettings::EndModal() {
    if (!inModalSession_) return;
    modalResult_ = kModalResultCancel;
    // The system's dialogs that ours runs have loops of their own: they end first.
    EnumThreadWindows(GetCurrentThreadId(), &CancelOwnedDialog,
                      reinterpret_cast<LPARAM>(window_.get()));
    PostMessageW(window_.get(), WM_NULL, 0, 0);  // wakes our loop to look at the result
}

void TFormSettings::RunModalLoop() {
    const HWND window = window_.get();
    MSG message{};
    while (modalResult_ == 0) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // Leave the quit request for the loop that owns the thread.
            PostQuitMessage(static_cast<int>(message.wParam));
            modalResult_ = kModalResultCancel;
        } else if (got == -1 || !IsWindow(window)) {
            modalResult_ = kModalResultCancel;
        } else if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

void TFormSettings::FormShow(const SettingsRecord& shown) {
    const auto show = Overloaded{
        [&](const IconPathBinding& row) { dlgIcon_.fileName = WideToThreadAnsi(shown.*row.field); },
        [&](const EditTextBinding& row) { SetControlText(Control(row.control), shown.*row.field); },
        [&](const SpinValueBinding& row) { SetSpinValue(Control(row.control), shown.*row.field); },
        [&](const ColorBinding& row) { SetColorBoxValue(Control(row.control), shown.*row.field); },
        [&](const DriveLetterBinding& row) {
            FillDriveBox(driveBox_);  // drives come and go between openings
            SetDriveBoxLetter(driveBox_, shown.*row.field);
        },
        [&](const CheckedBinding& row) {
            // The one check box: the outline group follows it.
            if (SetChecked(Control(row.control), shown.*row.field)) CheckBoxOutlineClick();
        },
        [&](const ListIndexBinding& row) { SetListIndex(Control(row.control), shown.*row.field); },
    };
    for (const FieldBinding& binding : kFieldBindings) std::visit(show, binding);
    ShowWindow(Control(GroupBox4), IsChecked(Control(CheckBoxOutline)) ? SW_SHOW : SW_HIDE);
    LoadPreview(*this);
}

void TFormSettings::CopyControlsToRecord(SettingsRecord& record) const {
    const auto store = Overloaded{
        [&](const IconPathBinding& row) {
            record.*row.field = ThreadAnsiToWide(dlgIcon_.fileName);
        },
        [&](const EditTextBinding& row) {
            record.*row.field = GetControlText(Control(row.control));
        },
        [&](const SpinValueBinding& row) {
            record.*row.field = GetSpinValue(Control(row.control));
        },
        [&](const ColorBinding& row) {
            record.*row.field = GetColorBoxValue(Control(row.control));
        },
        [&](const DriveLetterBinding& row) { record.*row.field = GetDriveBoxLetter(driveBox_); },
        [&](const CheckedBinding& row) { record.*row.field = IsChecked(Control(row.control)); },
        [&](const ListIndexBinding& row) {
            record.*row.field = GetListIndex(Control(row.control));
        },
    };
    for (const FieldBinding& binding : kFieldBindings) std::visit(store, binding);
}

void TFormSettings::BtChangeClick() {
    if (!ExecuteOpenPictureDialog(dlgIcon_, window_.get())) return;
    pickedIcon_ = ThreadAnsiToWide(dlgIcon_.fileName);
    LoadPreview(*this);
}

void TFormSettings::BtClearClick() {
    // The folder's name comes in the system's code page; the icon path is kept in the thread's.
    pickedIcon_ = AnsiToWide(DefaultIconFilePath());
    dlgIcon_.fileName = WideToThreadAnsi(*pickedIcon_);
    LoadPreview(*this);
}

void TFormSettings::CheckBoxOutlineClick() {
    ShowWindow(Control(GroupBox4), IsChecked(Control(CheckBoxOutline)) ? SW_SHOW : SW_HIDE);
}

void LoadPreview(TFormSettings& dialog) {
    LoadPicture(dialog.Control(Image1), ThreadAnsiToWide(dialog.dlgIcon_.fileName));
}

}  // namespace spacegauge
