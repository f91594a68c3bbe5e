#pragma once
#include <string>

#include "label/disk_query.h"

namespace spacegauge {

// The template with the figures of drive `drive` (a letter of either case) in place of its
// placeholders. Reports nothing: a failed query shows as zero figures.
std::string ExpandLabel(const std::string& templ, char drive, const QueryPatience& patience = {});

// The path whose volume ExpandLabel asks about for `drive`.
std::string DrivePath(char drive);

}  // namespace spacegauge
