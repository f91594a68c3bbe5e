/*
 * Subclasses a group box so that messages its child controls send to their parent go on to the
 * box's own parent. It also paints the box's background with the brush that parent gives for
 * static controls.
 */
#include "dialog/group_box.h"

#include "dialog/window_subclass.h"

namespace spacegauge {
namespace {

bool IsForParent(UINT message) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_COMPAREITEM:
        case WM_DELETEITEM:
        case WM_VSCROLL:
        case WM_HSCROLL:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
            return true;
        default:
            return false;
    }
}

LRESULT GroupBoxProc(HWND groupBox, UINT message, WPARAM wParam, LPARAM lParam, void*,
                     WNDPROC next) {
    // The parent's answer is returned unchanged, so a colour brush or a handled flag reaches the
    // child as if the box were not there.
    if (IsForParent(message)) return SendMessageW(GetParent(groupBox), message, wParam, lParam);
    if (message == WM_ERASEBKGND) {
        const auto dc = reinterpret_cast<HDC>(wParam);
        // Asks for the brush as if the box were a static control. A zero answer, as for any
        // control but Memo1 in the settings dialog, falls back to the button face.
        const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
            GetParent(groupBox), WM_CTLCOLORSTATIC, wParam, reinterpret_cast<LPARAM>(groupBox)));
        RECT rect{};
        GetClientRect(groupBox, &rect);
        FillRect(dc, &rect, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        // A nonzero result tells the system the background is erased.
        return 1;
    }
    return CallWindowProcW(next, groupBox, message, wParam, lParam);
}

}  // namespace

void AttachGroupBox(HWND groupBox) {
    SubclassWindow(groupBox, &GroupBoxProc, nullptr);
}

}  // namespace spacegauge
