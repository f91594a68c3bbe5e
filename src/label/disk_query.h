#pragma once
// The volume query and the decimal separator, both bound once when the library loads.
//
// A volume may answer late, so its queries are slow questions (win32/slow_questions.h) on the
// worker of its drive: the caller waits for the figures within its deadline and otherwise takes
// those last seen for that volume (none: a failed query); a drive that is slow is not waited for
// until it answers promptly again, and a volume has at most one query outstanding however often
// it is asked.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "win32/deadline.h"

namespace spacegauge {

struct VolumeFigures {
    bool ok = false;  // the query succeeded
    std::int64_t total = 0;
    std::int64_t free = 0;
    bool operator==(const VolumeFigures&) const = default;
};

// The figures of the volume holding the path's directory: its answer within the deadline, or
// when it is late the last one seen; none when the volume has never answered.
std::optional<VolumeFigures> VolumeFiguresOf(const std::string& path,
                                             const Deadline& deadline = Deadline(kDrawDeadlineMs));

// The question of one volume's figures, set going by AskVolumeFigures.
struct VolumeAsking;
// Sets the volume to work on its figures, unless it is at them already, without waiting: a
// draw starts its figures first, so that they never queue behind its pictures on one share.
std::shared_ptr<const VolumeAsking> AskVolumeFigures(const std::string& path);
// VolumeFiguresOf for the question AskVolumeFigures set going.
std::optional<VolumeFigures> VolumeFiguresOf(const VolumeAsking& asking, const Deadline& deadline);

// The figures last seen for the volume holding the path, without asking it; none when it has
// never answered.
std::optional<VolumeFigures> LastVolumeFigures(const std::string& path);

// The user's decimal separator as the locale of the loading thread gave it, or '.'.
char DecimalSeparator();

}  // namespace spacegauge
