#pragma once
#include <string>

#include "label/disk_query.h"

namespace spacegauge {

// The template with the figures of drive `drive` (a letter of either case) in place of its
// placeholders. Reports nothing: a failed query shows as zero figures.
std::string ExpandLabel(const std::string& templ, char drive,
                        const Deadline& deadline = Deadline(kDrawDeadlineMs));

// The template with the figures given, as ExpandLabel would show them: a label and a caption
// drawn together come from one answer.
std::string ExpandLabelWith(const std::string& templ, const VolumeFigures& figures);

}  // namespace spacegauge
