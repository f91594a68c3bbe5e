#include "label/expand_label.h"

#include "label/label_template.h"

namespace spacegauge {

std::string DrivePath(char drive) {
    return std::string(1, drive) + ":\\";
}

std::string ExpandLabel(const std::string& templ, char drive, const QueryPatience& patience) {
    DiskFigures figures;  // a failed query leaves both at zero
    QueryDiskSpace(DrivePath(drive), figures.total, figures.free, patience);
    return ExpandTemplate(templ, figures, DecimalSeparator());
}

}  // namespace spacegauge
