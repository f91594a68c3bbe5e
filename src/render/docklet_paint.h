#pragma once
// The docklet's image, painted from values: the settings, the expanded label, the icon layer
// and the size. Nothing here reads a global, a file or calls the host.
#include <cstdint>
#include <string>

#include "settings/settings_record.h"

namespace spacegauge {

struct IconLayer;

struct DockletPicture {
    const SettingsRecord& settings;   // colours, size, outline and position of the label
    std::string label;                // expanded, 8-bit
    const IconLayer* icon = nullptr;  // the fill and the picture under the label; none: the fill
    std::int32_t width = 0, height = 0;
};

// Renders the picture into a new bitmap whose handle lands in the host's variable, which holds
// null until then; the host owns the bitmap from then on.
void PaintDocklet(const DockletPicture& picture, void** hostBitmap);

}  // namespace spacegauge
