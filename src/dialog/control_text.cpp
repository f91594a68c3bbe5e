/*
 * Reads and writes the dialog's plain controls through the wide window functions. The settings'
 * 8-bit texts are converted on the way in and on the way out.
 */
#include "dialog/control_text.h"

#include "win32/text_convert.h"

namespace spacegauge {

void SetControlText(HWND control, std::string_view text) {
    SetWindowTextW(control, AnsiToWide(text).c_str());
}

std::string GetControlText(HWND control) {
    // The buffer holds the text plus its terminator. Resizing to the count GetWindowTextW returns
    // drops the terminator, and also the unused tail if fewer characters were copied.
    std::wstring text(GetWindowTextLengthW(control) + 1, L'\0');
    text.resize(GetWindowTextW(control, text.data(), static_cast<int>(text.size())));
    return WideToAnsi(text);
}

bool IsChecked(HWND checkBox) {
    return SendMessageW(checkBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool SetChecked(HWND checkBox, bool checked) {
    if (IsChecked(checkBox) == checked) return false;
    SendMessageW(checkBox, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    return true;
}

void SetListIndex(HWND comboBox, int index) {
    const int count = static_cast<int>(SendMessageW(comboBox, CB_GETCOUNT, 0, 0));
    SendMessageW(comboBox, CB_SETCURSEL, index >= 0 && index < count ? index : -1, 0);
}

int GetListIndex(HWND comboBox) {
    return static_cast<int>(SendMessageW(comboBox, CB_GETCURSEL, 0, 0));
}

}  // namespace spacegauge
