#include "dialog/form_builder.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dialog/color_box.h"
#include "dialog/control_text.h"
#include "win32/scoped_handles.h"
#include "dialog/group_box.h"
#include "dialog/picture_view.h"
#include "dialog/spin_edit.h"
#include "dialog/window_subclass.h"

namespace spacegauge {
namespace {

struct KindWindow {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

KindWindow WindowOf(ComponentKind kind) {
    constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    constexpr DWORD kOwnerDrawnList = kList | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
    switch (kind) {
        case ComponentKind::PictureView:
            return {L"Static", SS_LEFT, 0};
        case ComponentKind::Button:
            return {L"Button", BS_PUSHBUTTON | WS_TABSTOP, 0};
        case ComponentKind::GroupBox:
            return {L"Button", BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
        case ComponentKind::DriveBox:
        case ComponentKind::ColorBox:
            return {L"ComboBox", kOwnerDrawnList, 0};
        case ComponentKind::Text:
            return {L"Static", SS_LEFTNOWORDWRAP, 0};
        case ComponentKind::SpinBox:
        case ComponentKind::EditBox:
            return {L"Edit", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
        case ComponentKind::TextArea:
            return {L"Edit", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                    WS_EX_CLIENTEDGE};
        case ComponentKind::DropDownList:
            return {L"ComboBox", kList, 0};
        case ComponentKind::CheckBox:
            return {L"Button", BS_AUTOCHECKBOX | WS_TABSTOP, 0};
        case ComponentKind::OpenPictureDialog:
            break;
    }
    return {nullptr, 0, 0};
}

bool IsDropDown(ComponentKind kind) {
    return kind == ComponentKind::DriveBox || kind == ComponentKind::ColorBox ||
           kind == ComponentKind::DropDownList;
}

bool IsOwnerDrawn(ComponentKind kind) {
    return kind == ComponentKind::DriveBox || kind == ComponentKind::ColorBox;
}

// A read-only help text: Tab and Enter keep their dialog meaning instead of being typed, and
// tabbing into it selects nothing, since there is nothing to type over.
LRESULT TextAreaProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, void*, WNDPROC next) {
    LRESULT result = CallWindowProcW(next, edit, message, wParam, lParam);
    if (message == WM_GETDLGCODE) result &= ~(DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_HASSETSEL);
    return result;
}

// The typed key picks its entry first, then the list opens on it.
LRESULT AutoDropDownProc(HWND comboBox, UINT message, WPARAM wParam, LPARAM lParam, void*,
                         WNDPROC next) {
    const LRESULT result = CallWindowProcW(next, comboBox, message, wParam, lParam);
    if (message == WM_CHAR && wParam >= L' ' && !SendMessageW(comboBox, CB_GETDROPPEDSTATE, 0, 0)) {
        SendMessageW(comboBox, CB_SHOWDROPDOWN, TRUE, 0);
    }
    return result;
}

void AddListEntries(HWND comboBox, std::string_view entries) {
    while (!entries.empty()) {
        const auto end = std::min(entries.find('\n'), entries.size());
        const std::string entry(entries.substr(0, end));
        SendMessageA(comboBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        entries.remove_prefix(std::min(end + 1, entries.size()));
    }
}

// The closed box's height follows the font unless set. How the set value maps to the window's
// height differs between systems, so it is corrected by what comes out.
void FitDropDownHeight(HWND comboBox, int height) {
    auto field = static_cast<int>(SendMessageW(comboBox, CB_GETITEMHEIGHT, -1, 0));
    for (int attempt = 0; attempt < 3; ++attempt) {
        RECT rect{};
        GetWindowRect(comboBox, &rect);
        const int actual = rect.bottom - rect.top;
        if (actual == height) return;
        field += height - actual;
        SendMessageW(comboBox, CB_SETITEMHEIGHT, -1, field);
    }
}

// A text names the field right of it and adds a note to the one left of it.
bool StandsBefore(const ComponentRow& text) {
    return text.rect.left < Row(text.field).rect.left;
}

// Captions keep to one line: a text grows to its caption when the font is wider than the one
// the table was measured with, but not into the field it names: coming before the field in the
// window order, it would be drawn over it.
void FitTextWidth(HWND label, const ComponentRow& row, HFONT font, DpiScale scale) {
    const ScopedWindowDC dc(label);
    const ScopedSelect selected(dc.get(), font);
    SIZE extent{};
    GetTextExtentPoint32A(dc.get(), row.text, static_cast<int>(std::strlen(row.text)), &extent);
    int width = std::max<int>(extent.cx, scale(row.rect.width));
    if (StandsBefore(row)) {
        width = std::min(width, std::max(scale(Row(row.field).rect.left) - scale(row.rect.left),
                                         scale(row.rect.width)));
    }
    SetWindowPos(label, nullptr, 0, 0, width, scale(row.rect.height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The behaviour that comes with the component's kind, given once.
void AttachKind(HWND window, const ComponentRow& row) {
    switch (row.kind) {
        case ComponentKind::PictureView:
            AttachPictureView(window);
            break;
        case ComponentKind::GroupBox:
            AttachGroupBox(window);
            break;
        case ComponentKind::SpinBox:
            AttachSpinButtons(window, row.minValue, row.maxValue);
            break;
        case ComponentKind::EditBox:
            SendMessageW(window, EM_SETLIMITTEXT, 0, 0);  // 0: as long as the system allows
            break;
        case ComponentKind::TextArea:
            SubclassWindow(window, &TextAreaProc, nullptr);
            break;
        case ComponentKind::ColorBox:
            AttachColorBox(window);
            break;
        case ComponentKind::DropDownList:
            AddListEntries(window, row.text);
            if (row.flags & kAutoDropDown) SubclassWindow(window, &AutoDropDownProc, nullptr);
            break;
        default:
            break;
    }
}

// The window's rectangle within its parent at this DPI; a combo box's includes its open list.
RECT TableRect(const ComponentRow& row, DpiScale scale) {
    int height = scale(row.rect.height);
    if (IsDropDown(row.kind)) height += Form().dropDownCount * scale(Form().listItemHeight) + 2;
    const int left = scale(row.rect.left), top = scale(row.rect.top);
    return {left, top, left + scale(row.rect.width), top + height};
}

// Where the table puts the component at this DPI, and the sizes that follow from the font.
void PlaceComponent(HWND window, const ComponentRow& row, HFONT font, DpiScale scale) {
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const RECT place = TableRect(row, scale);
    SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (IsOwnerDrawn(row.kind)) {
        SendMessageW(window, CB_SETITEMHEIGHT, 0, scale(Form().listItemHeight));
    }
    if (IsDropDown(row.kind)) FitDropDownHeight(window, scale(row.rect.height));
    if (row.kind == ComponentKind::Text) FitTextWidth(window, row, font, scale);
    if (row.kind == ComponentKind::SpinBox) FitSpinButtons(window);
}

HWND CreateComponent(const ComponentRow& row, HWND parent, HFONT font, DpiScale scale) {
    const KindWindow kind = WindowOf(row.kind);
    DWORD style = WS_CHILD | WS_VISIBLE | kind.style;
    if (row.flags & kDefaultButton) style = (style & ~BS_PUSHBUTTON) | BS_DEFPUSHBUTTON;
    const auto component = static_cast<Component>(&row - Components().data());
    const RECT place = TableRect(row, scale);
    const HWND window = CreateWindowExW(
        kind.exStyle, kind.className, nullptr, style, place.left, place.top,
        place.right - place.left, place.bottom - place.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(component))),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    // Each new child behind its elder siblings: the z-order is the window order.
    SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (row.kind != ComponentKind::DropDownList && row.text[0] != '\0') {
        SetControlText(window, row.text);
    }
    AttachKind(window, row);
    PlaceComponent(window, row, font, scale);
    return window;
}

// The children of one parent in window order: the fields in tab order, each text next to its
// field (a screen reader names a field after the text before it), the rest in table order.
std::vector<Component> ChildrenInWindowOrder(Component parent) {
    const auto& rows = Components();
    const auto componentOf = [&](const ComponentRow& row) {
        return static_cast<Component>(&row - rows.data());
    };
    std::vector<Component> fields;
    for (const ComponentRow& row : rows) {
        if (row.parent == parent && row.tab != kNoTabStop) fields.push_back(componentOf(row));
    }
    std::stable_sort(fields.begin(), fields.end(),
                     [](Component a, Component b) { return Row(a).tab < Row(b).tab; });
    std::vector<Component> order;
    for (const Component field : fields) {
        for (const ComponentRow& row : rows) {
            if (row.field == field && StandsBefore(row)) order.push_back(componentOf(row));
        }
        order.push_back(field);
        for (const ComponentRow& row : rows) {
            if (row.field == field && !StandsBefore(row)) order.push_back(componentOf(row));
        }
    }
    for (const ComponentRow& row : rows) {
        if (row.parent == parent && row.tab == kNoTabStop && row.field == kNoField &&
            row.kind != ComponentKind::OpenPictureDialog) {
            order.push_back(componentOf(row));
        }
    }
    return order;
}

void CreateChildren(Component parent, HWND parentWindow, HFONT font, DpiScale scale,
                    ComponentWindows& windows) {
    for (const Component child : ChildrenInWindowOrder(parent)) {
        const int index = static_cast<int>(child);
        windows[index] = CreateComponent(Row(child), parentWindow, font, scale);
        if (Row(child).kind == ComponentKind::GroupBox) {
            CreateChildren(child, windows[index], font, scale, windows);
        }
    }
}

}  // namespace

ComponentWindows CreateComponents(HWND form, HFONT font, DpiScale scale) {
    ComponentWindows windows{};
    CreateChildren(kForm, form, font, scale, windows);
    return windows;
}

void LayOutComponents(const ComponentWindows& windows, HFONT font, DpiScale scale) {
    for (int i = 0; i < kComponentCount; ++i) {
        if (windows[i]) PlaceComponent(windows[i], Components()[i], font, scale);
    }
}

}  // namespace spacegauge
