/*
 * Turns an edit into a spin box. An up-down control, created as a sibling and made the edit's
 * buddy, holds the range and the position. The edit is subclassed so that it drops characters that
 * cannot belong to a number and rewrites its text to the clamped value when it loses focus. The
 * up-down's handle is a property of the edit, which every other function looks up, so
 * AttachSpinButtons must come first. The value read back always comes from the edit's text,
 * clamped to the up-down's range.
 */
#include "dialog/spin_edit.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "dialog/control_text.h"
#include "dialog/window_subclass.h"
#include "settings/text_forms.h"

namespace spacegauge {
namespace {

constexpr wchar_t kUpDownProperty[] = L"Spacegauge.SpinButtons";

struct Range {
    int minValue, maxValue;
};

HWND UpDownOf(HWND edit) {
    return static_cast<HWND>(GetPropW(edit, kUpDownProperty));
}

Range RangeOf(HWND upDown) {
    int low = 0, high = 0;
    SendMessageW(upDown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                 reinterpret_cast<LPARAM>(&high));
    return {low, high};
}

int PairWidth(HWND edit, HWND upDown) {
    RECT editRect{}, upDownRect{};
    GetWindowRect(edit, &editRect);
    GetWindowRect(upDown, &upDownRect);
    return std::max(editRect.right, upDownRect.right) - editRect.left;
}

// The first character of the user's decimal separator. The buffer starts as ".".
wchar_t DecimalSeparator() {
    wchar_t separator[4] = L".";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4);
    return separator[0];
}

// Looked up again for each typed character.
bool IsAcceptedChar(wchar_t ch) {
    // Control characters are editing keys (backspace, clipboard shortcuts).
    return (ch >= L'0' && ch <= L'9') || ch == L'+' || ch == L'-' || ch == DecimalSeparator() ||
           ch < L' ';
}

// Text and position are set together so that the two agree.
void ShowValue(HWND edit, int value) {
    SetControlText(edit, DecimalText(value));
    SendMessageW(UpDownOf(edit), UDM_SETPOS32, 0, value);
}

LRESULT SpinEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, void*, WNDPROC next) {
    // A rejected character never reaches the edit.
    if (message == WM_CHAR && !IsAcceptedChar(static_cast<wchar_t>(wParam))) {
        MessageBeep(0);
        return 0;
    }
    const LRESULT result = CallWindowProcW(next, edit, message, wParam, lParam);
    if (message == WM_KILLFOCUS) {
        const std::string text = GetControlText(edit);
        const int value = GetSpinValue(edit);
        // Rewrites only when the text differs from its value: "007" in 0..100 becomes "7", "abc"
        // becomes the minimum.
        if (text != DecimalText(value)) ShowValue(edit, value);
    } else if (message == WM_NCDESTROY) {
        RemovePropW(edit, kUpDownProperty);
    }
    return result;
}

}  // namespace

// The buttons start with no size and are placed by FitSpinButtons, which reads the property, so
// the property is set first. The range is set before the first value is shown, and that value is
// the minimum.
void AttachSpinButtons(HWND edit, int minValue, int maxValue) {
    const HWND upDown = CreateWindowExW(
        0, UPDOWN_CLASSW, nullptr,
        WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS |
            UDS_HOTTRACK,
        0, 0, 0, 0, GetParent(edit), nullptr,
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(edit, GWLP_HINSTANCE)), nullptr);
    // Right behind its edit in the z-order, so the two paint and tab as one control.
    SetWindowPos(upDown, edit, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetPropW(edit, kUpDownProperty, upDown);
    FitSpinButtons(edit);
    SendMessageW(upDown, UDM_SETRANGE32, minValue, maxValue);
    SubclassWindow(edit, &SpinEditProc, nullptr);
    ShowValue(edit, minValue);
}

// If a 100-wide edit gives a pair 98 wide, the edit is widened to 102 and the buttons are attached
// again, bringing the pair back to 100 when the overlap is the same.
void FitSpinButtons(HWND edit) {
    const HWND upDown = UpDownOf(edit);
    RECT rect{};
    GetWindowRect(edit, &rect);
    const int width = rect.right - rect.left;
    // Setting the buddy moves the buttons to its right end and narrows it by their width.
    SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    // The buttons may overlap the edit's border; the pair keeps the width the edit had.
    const int shortfall = width - PairWidth(edit, upDown);
    if (shortfall != 0) {
        // The height is read again after the buddy has changed the edit.
        GetWindowRect(edit, &rect);
        SetWindowPos(edit, nullptr, 0, 0, width + shortfall, rect.bottom - rect.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    }
}

void SetSpinValue(HWND edit, int value) {
    const Range range = RangeOf(UpDownOf(edit));
    ShowValue(edit, std::clamp(value, range.minValue, range.maxValue));
}

int GetSpinValue(HWND edit) {
    const Range range = RangeOf(UpDownOf(edit));
    return SpinValueFromText(GetControlText(edit), range.minValue, range.maxValue);
}

// "42" in 0..10 gives 10. When ParseIntegerText gives no value, "99999999999" gives the maximum,
// "-99999999999" the minimum, and " 12x" the minimum.
int SpinValueFromText(std::string_view text, int minValue, int maxValue) {
    if (const auto value = ParseIntegerText(text)) return std::clamp(*value, minValue, maxValue);
    // Decimal digits beyond the 32-bit range are still a number beyond one end of the range.
    std::string_view digits = text.substr(std::min(text.find_first_not_of(' '), text.size()));
    const bool negative = digits.starts_with('-');
    // At most one sign.
    if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
    const bool allDigits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (!allDigits) return minValue;
    return negative ? minValue : maxValue;
}

}  // namespace spacegauge
