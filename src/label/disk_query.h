#pragma once
// The volume query and the decimal separator, both bound once when the library loads.
//
// A volume may answer late, so its queries are slow questions (win32/slow_questions.h): the
// caller waits for an answer only so long and otherwise takes the figures last seen for that
// volume (none: a failed query); a volume that has answered late is not waited for again until
// it answers promptly, and has at most one query outstanding however often it is asked.
#include <cstdint>
#include <string>

#include "win32/legacy_slow_questions.h"

namespace spacegauge {

struct VolumeFigures {
    bool ok = false;  // the query succeeded
    std::int64_t total = 0;
    std::int64_t free = 0;
    bool operator==(const VolumeFigures&) const = default;
};

// Total and caller-available bytes of the volume holding the path's directory. Writes the
// figures only when the query (or, when it is late, the last one that answered) succeeded.
bool QueryDiskSpace(const std::string& path, std::int64_t& total, std::int64_t& free,
                    const Patience& patience = {});

// The figures last seen for the volume holding the path, without asking it; a failed query's
// when it has never answered.
VolumeFigures LastVolumeFigures(const std::string& path);

// How many answers of the volume holding the path came in while nobody waited for them: when
// the count grows, what was drawn from earlier figures may be out of date.
std::uint32_t LateVolumeAnswers(const std::string& path);

// The user's decimal separator as the locale of the loading thread gave it, or '.'.
char DecimalSeparator();

}  // namespace spacegauge
