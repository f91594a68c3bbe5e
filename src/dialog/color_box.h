#pragma once
// Colour box: an owner-drawn drop-down list of "Custom..." (one freely chosen colour) and the
// sixteen standard colours, each shown as a swatch and its name.
#include <windows.h>

#include "settings/settings_record.h"

namespace spacegauge {

// The value that stands for "no selection".
constexpr ColorValue kNoColorSelected = static_cast<ColorValue>(0xFF000000);

// Fills the list and gives the box the keyboard behaviour below.
void AttachColorBox(HWND comboBox);

// A standard colour selects its entry, kNoColorSelected clears the selection, any other value
// becomes the custom entry's colour and selects it.
void SetColorBoxValue(HWND comboBox, ColorValue value);
ColorValue GetColorBoxValue(HWND comboBox);

void DrawColorBoxItem(const DRAWITEMSTRUCT& item);

// Takes every notification the box sends its parent. Choosing "Custom..." in the dropped list
// opens the system's colour dialog, preset with the custom colour, once the list has closed.
// Browsing the closed list with the keyboard only moves the selection; Enter there confirms
// "Custom..." and opens the dialog the same way. OK in the colour dialog makes the pick the
// custom colour; Cancel puts back the selection the box held before "Custom..." was chosen.
void ColorBoxNotified(HWND comboBox, int notification);

}  // namespace spacegauge
