/*
 * ExpandLabel fetches the figures of the drive's root within the deadline and passes them to
 * ExpandLabelWith, which fills the template using the locale's decimal separator.
 */
#include "label/expand_label.h"

#include "label/label_template.h"
#include "label/volume_path.h"

namespace spacegauge {

std::string ExpandLabel(const std::string& templ, char drive, const Deadline& deadline) {
    // No answer at all becomes a default VolumeFigures with ok false, so zeros show.
    return ExpandLabelWith(
        templ, VolumeFiguresOf(DriveRootPath(drive), deadline).value_or(VolumeFigures{}));
}

std::string ExpandLabelWith(const std::string& templ, const VolumeFigures& figures) {
    // A failed query shows as zero figures.
    const DiskFigures shown = figures.ok ? DiskFigures{figures.total, figures.free} : DiskFigures{};
    return ExpandTemplate(templ, shown, DecimalSeparator());
}

}  // namespace spacegauge
