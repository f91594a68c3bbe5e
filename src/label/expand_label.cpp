#include "label/expand_label.h"

#include "label/label_template.h"
#include "label/volume_path.h"

namespace spacegauge {

std::string ExpandLabel(const std::string& templ, char drive, const Patience& patience) {
    DiskFigures figures;  // a failed query leaves both at zero
    QueryDiskSpace(DriveRootPath(drive), figures.total, figures.free, patience);
    return ExpandTemplate(templ, figures, DecimalSeparator());
}

std::string ExpandLabelWith(const std::string& templ, const VolumeFigures& figures) {
    const DiskFigures shown = figures.ok ? DiskFigures{figures.total, figures.free} : DiskFigures{};
    return ExpandTemplate(templ, shown, DecimalSeparator());
}

}  // namespace spacegauge
