#pragma once
#include <string>

#include "label/disk_query.h"

namespace spacegauge {

// The template with the figures of drive `drive` (a letter of either case) in place of its
// placeholders. Reports nothing: a failed query shows as zero figures.
std::string ExpandLabel(const std::string& templ, char drive, const Patience& patience = {});

// The template with the figures given, as ExpandLabel would show them.
std::string ExpandLabelWith(const std::string& templ, const VolumeFigures& figures);

}  // namespace spacegauge
