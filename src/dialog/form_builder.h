#pragma once
// Creates the form's windows from the component table, scaled to the DPI.
#include <windows.h>

#include <array>

#include "dialog/form_layout.h"

namespace spacegauge {

struct DpiScale {
    int dpi = 96;
    int operator()(int pixelsAt96) const { return MulDiv(pixelsAt96, dpi, 96); }
};

using ComponentWindows = std::array<HWND, kComponentCount>;

// Every component that has a window, created under `form` with the font; within each parent the
// fields in tab order, which makes the z-order the dialog manager's tab order, each with its
// texts beside it. dlgIcon stays null.
ComponentWindows CreateComponents(HWND form, HFONT font, DpiScale scale);

// Every component placed and sized again from the table, for another DPI and the font made
// for it; the windows keep their contents and state.
void LayOutComponents(const ComponentWindows& windows, HFONT font, DpiScale scale);

}  // namespace spacegauge
