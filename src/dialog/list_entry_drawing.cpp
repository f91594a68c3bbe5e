/*
 * Helpers for owner-drawn combo boxes. They read an entry's text through the ANSI messages and
 * paint the entry's background and text in system colours chosen by whether it is selected.
 */
#include "dialog/list_entry_drawing.h"

namespace spacegauge {

std::string ListEntryText(HWND comboBox, int index) {
    std::string text(SendMessageA(comboBox, CB_GETLBTEXTLEN, index, 0) + 1, '\0');
    const auto length =
        SendMessageA(comboBox, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    // A negative result such as CB_ERR leaves the string empty. Otherwise the extra slot kept for
    // the terminator is dropped.
    text.resize(length > 0 ? length : 0);
    return text;
}

void DrawListEntryBackground(const DRAWITEMSTRUCT& item) {
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
}

void DrawListEntryText(const DRAWITEMSTRUCT& item, int textLeft) {
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const std::string text = ListEntryText(item.hwndItem, static_cast<int>(item.itemID));
    // Text starts at textLeft, which leaves room for whatever the caller draws to its left, and
    // stops 2 pixels short of the right edge.
    RECT textRect{textLeft, item.rcItem.top, item.rcItem.right - 2, item.rcItem.bottom};
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextA(item.hDC, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The focus rectangle is drawn only for the focused entry, and not when focus cues are hidden.
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
        DrawFocusRect(item.hDC, &item.rcItem);
    }
}

}  // namespace spacegauge
