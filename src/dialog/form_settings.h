#pragma once
// The settings dialog: its window and controls, kept from one opening to the next, and the
// handlers that move values between them and the settings record the caller hands in.
#include <windows.h>

#include <optional>
#include <string>

#include "dialog/drive_combo.h"
#include "dialog/form_builder.h"
#include "dialog/form_layout.h"
#include "dialog/open_picture_dialog.h"
#include "settings/settings_record.h"
#include "win32/scoped_handles.h"

namespace spacegauge {

enum class DialogResult { Ok, Cancel };

class TFormSettings {
  public:
    // Creates the window hidden.
    TFormSettings();
    ~TFormSettings();
    TFormSettings(const TFormSettings&) = delete;
    TFormSettings& operator=(const TFormSettings&) = delete;

    // Fills the controls from `record` (FormShow), runs the modal loop with the calling
    // thread's other windows disabled, and tells how it ended (Cancel for close too). On OK
    // every control goes into `record`; an icon path that Change or Clear set goes into it
    // however the dialog ends. Throws Exception("Cannot make a visible window modal") when the
    // dialog is already showing.
    DialogResult ShowModal(SettingsRecord& record);
    // Ends a modal session that runs further down this thread's stack (the dock finalizes the
    // plug-in from inside it) as Cancel, closing the colour or file dialog it may show.
    void EndModal();

    HWND Window() const { return window_.get(); }
    HWND Control(Component component) const { return controls_[static_cast<int>(component)]; }

  private:
    friend void LoadPreview(TFormSettings& dialog);

    // Each bound field into its control, in the order of the settings keys.
    void FormShow(const SettingsRecord& shown);
    void BtChangeClick();
    void BtClearClick();
    void CheckBoxOutlineClick();
    // The OK step: every bound control into its field, in the order of the settings keys.
    void CopyControlsToRecord(SettingsRecord& record) const;

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int code, HWND control);
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    INT_PTR OnControlColor(HDC dc, HWND control);
    void RunClickHandler(void (TFormSettings::*handler)());
    // Lays the window out for the DPI of the monitor it is about to open on.
    void PlaceForShowing();
    // The window and every component again from the table, for another DPI.
    void LayOut(DpiScale scale);
    void RunModalLoop();

    DpiScale scale_;
    ScopedGdiFont font_;
    DriveBox driveBox_;
    OpenPictureDialog dlgIcon_;
    ScopedWindow window_;  // after what its controls draw with, so it goes first
    ComponentWindows controls_{};
    int modalResult_ = 0;
    // The icon path Change or Clear set during this modal session, for the caller's record.
    std::optional<std::wstring> pickedIcon_;
    bool inModalSession_ = false;  // from the start of ShowModal to its end, FormShow included
    bool shownBefore_ = false;
};

// Shows in Image1 the picture that dlgIcon's current file name names, if that is an
// existing file; empties Image1 otherwise.
void LoadPreview(TFormSettings& dialog);

}  // namespace spacegauge
