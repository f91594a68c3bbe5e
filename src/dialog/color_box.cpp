#include "dialog/color_box.h"

#include <commdlg.h>

#include <array>
#include <string>

#include "win32/scoped_handles.h"
#include "dialog/list_entry_drawing.h"
#include "dialog/visual_styles.h"
#include "dialog/window_subclass.h"
#include "settings/text_forms.h"

namespace spacegauge {
namespace {

constexpr int kCustomEntry = 0;
constexpr int kStandardColorCount = 16;
constexpr wchar_t kStateProperty[] = L"Spacegauge.ColorBox";
// Posted to the box, so the colour dialog opens after the list has closed.
constexpr UINT kPickCustomColor = WM_APP + 1;

struct ColorBoxState {
    // The selection the user last settled on: a standard entry or none, or the custom entry
    // once its colour came from the program or from the colour dialog's OK. Browsing onto
    // "Custom..." leaves it; Cancel in the colour dialog goes back to it.
    int settled = -1;
};

ColorBoxState* StateOf(HWND comboBox) {
    return static_cast<ColorBoxState*>(GetPropW(comboBox, kStateProperty));
}

int Selection(HWND comboBox) {
    return static_cast<int>(SendMessageW(comboBox, CB_GETCURSEL, 0, 0));
}

bool IsDropped(HWND comboBox) {
    return SendMessageW(comboBox, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

// The closed list shows "Custom..." because the user browsed onto it: Enter confirms it.
bool AwaitsConfirmation(HWND comboBox, const ColorBoxState& state) {
    return !IsDropped(comboBox) && Selection(comboBox) == kCustomEntry &&
           state.settled != kCustomEntry;
}

// The colour a value paints with: system colour codes through the current scheme.
COLORREF PaintColor(ColorValue value) {
    const auto bits = static_cast<std::uint32_t>(value);
    if ((bits & 0xFF000000u) == 0xFF000000u) return GetSysColor(bits & 0xFF);
    return bits & 0x00FFFFFFu;
}

ColorValue EntryValue(HWND comboBox, int index) {
    return static_cast<ColorValue>(SendMessageW(comboBox, CB_GETITEMDATA, index, 0));
}

void SetEntryValue(HWND comboBox, int index, ColorValue value) {
    SendMessageW(comboBox, CB_SETITEMDATA, index, static_cast<LPARAM>(value));
}

void AddEntry(HWND comboBox, std::string_view name, ColorValue value) {
    const auto index = SendMessageA(comboBox, CB_ADDSTRING, 0,
                                    reinterpret_cast<LPARAM>(std::string(name).c_str()));
    SetEntryValue(comboBox, static_cast<int>(index), value);
}

void PickCustomColor(HWND comboBox) {
    if (Selection(comboBox) != kCustomEntry) return;  // changed again before the dialog came
    // The colour dialog's own row of custom colours, kept for the session.
    static std::array<COLORREF, 16> customColors = [] {
        std::array<COLORREF, 16> colors;
        colors.fill(RGB(255, 255, 255));
        return colors;
    }();
    CHOOSECOLORA request{};
    request.lStructSize = sizeof(request);
    request.hwndOwner = GetAncestor(comboBox, GA_ROOT);
    request.rgbResult = PaintColor(EntryValue(comboBox, kCustomEntry));
    request.lpCustColors = customColors.data();
    request.Flags = CC_RGBINIT | CC_FULLOPEN;
    const ScopedActivation styles(VisualStylesContext());
    const bool picked = ChooseColorA(&request);
    // The box may have gone with its window while the colour dialog was open.
    ColorBoxState* state = IsWindow(comboBox) ? StateOf(comboBox) : nullptr;
    if (!state) return;
    if (picked) {
        SetEntryValue(comboBox, kCustomEntry, static_cast<ColorValue>(request.rgbResult));
        state->settled = kCustomEntry;
    } else {
        SendMessageW(comboBox, CB_SETCURSEL, state->settled, 0);
    }
    InvalidateRect(comboBox, nullptr, TRUE);
}

LRESULT ColorBoxProc(HWND comboBox, UINT message, WPARAM wParam, LPARAM lParam, void* data,
                     WNDPROC next) {
    auto* state = static_cast<ColorBoxState*>(data);
    switch (message) {
        case WM_GETDLGCODE: {
            // Enter on a browsed-to "Custom..." is the box's, not the dialog's default button.
            LRESULT code = CallWindowProcW(next, comboBox, message, wParam, lParam);
            const auto* key = reinterpret_cast<const MSG*>(lParam);
            if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN &&
                AwaitsConfirmation(comboBox, *state)) {
                code |= DLGC_WANTALLKEYS;
            }
            return code;
        }
        case WM_KEYDOWN:
            if (wParam == VK_RETURN && AwaitsConfirmation(comboBox, *state)) {
                PostMessageW(comboBox, kPickCustomColor, 0, 0);
                return 0;
            }
            break;
        case WM_CHAR:
            // The character of an Enter: no entry starts with it, so the list need not search.
            if (wParam == L'\r') return 0;
            break;
        case kPickCustomColor:
            PickCustomColor(comboBox);
            return 0;
        case WM_NCDESTROY: {
            const LRESULT result = CallWindowProcW(next, comboBox, message, wParam, lParam);
            RemovePropW(comboBox, kStateProperty);
            delete state;
            return result;
        }
        default:
            break;
    }
    return CallWindowProcW(next, comboBox, message, wParam, lParam);
}

}  // namespace

void AttachColorBox(HWND comboBox) {
    SendMessageW(comboBox, CB_RESETCONTENT, 0, 0);
    AddEntry(comboBox, "Custom...", static_cast<ColorValue>(0x00000000));
    for (int i = 0; i < kStandardColorCount; ++i) {
        AddEntry(comboBox, ColorNames()[i].name, ColorNames()[i].value);
    }
    auto* state = new ColorBoxState;
    SetPropW(comboBox, kStateProperty, state);
    SubclassWindow(comboBox, &ColorBoxProc, state);
}

void SetColorBoxValue(HWND comboBox, ColorValue value) {
    int selected = -1;
    for (int i = kCustomEntry + 1; i <= kStandardColorCount && selected < 0; ++i) {
        if (EntryValue(comboBox, i) == value) selected = i;
    }
    if (selected < 0 && value != kNoColorSelected) {
        SetEntryValue(comboBox, kCustomEntry, value);
        selected = kCustomEntry;
    }
    SendMessageW(comboBox, CB_SETCURSEL, selected, 0);
    if (ColorBoxState* state = StateOf(comboBox)) state->settled = selected;
    InvalidateRect(comboBox, nullptr, TRUE);
}

ColorValue GetColorBoxValue(HWND comboBox) {
    const auto index = static_cast<int>(SendMessageW(comboBox, CB_GETCURSEL, 0, 0));
    return index < 0 ? kNoColorSelected : EntryValue(comboBox, index);
}

void DrawColorBoxItem(const DRAWITEMSTRUCT& item) {
    DrawListEntryBackground(item);
    if (item.itemID == static_cast<UINT>(-1)) return;
    const RECT& rect = item.rcItem;
    const int height = rect.bottom - rect.top;
    const RECT swatch{rect.left + 2, rect.top + 2, rect.left + 2 + (height - 4) * 3 / 2,
                      rect.bottom - 2};
    const ScopedGdiBrush fill(CreateSolidBrush(PaintColor(EntryValue(item.hwndItem, item.itemID))));
    FillRect(item.hDC, &swatch, fill.get());
    FrameRect(item.hDC, &swatch, GetSysColorBrush(COLOR_WINDOWTEXT));
    DrawListEntryText(item, swatch.right + 4);
}

void ColorBoxNotified(HWND comboBox, int notification) {
    ColorBoxState* state = StateOf(comboBox);
    if (!state) return;
    switch (notification) {
        case CBN_SELENDOK:
            // Also sent for every step through the closed list: only a choice that ends the
            // dropped list is one.
            if (IsDropped(comboBox) && Selection(comboBox) == kCustomEntry) {
                PostMessageW(comboBox, kPickCustomColor, 0, 0);
            }
            break;
        case CBN_SELCHANGE:
        case CBN_CLOSEUP:
            // A closed list's standard entry is what the user sees and gets.
            if (!IsDropped(comboBox) && Selection(comboBox) != kCustomEntry) {
                state->settled = Selection(comboBox);
            }
            break;
        default:
            break;
    }
}

}  // namespace spacegauge
