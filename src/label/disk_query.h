#pragma once
// The volume query and the decimal separator, both bound once when the library loads.
//
// A volume may answer late: a mapped share whose server is gone takes half a minute to fail,
// a disc spins up for seconds. So each query runs on a thread of its own, and the caller waits
// for it only so long; when the answer has not come by then, the caller takes the figures last
// seen for that volume (none: a failed query) and the answer, when it comes, is kept for the
// next caller. A volume has at most one query outstanding: once a caller has given up on it,
// later callers take the figures last seen at once until it answers.
#include <windows.h>

#include <cstdint>
#include <string>

namespace spacegauge {

// How long the host's thread waits for a volume's answer before it goes on without it.
constexpr DWORD kVolumeAnswerWaitMs = 400;

struct QueryPatience {
    DWORD milliseconds = kVolumeAnswerWaitMs;
    HANDLE cancel = nullptr;  // when signalled, stop waiting at once
};

// Total and caller-available bytes of the volume holding the path's directory. Writes the
// figures only when the query (or, when it is late, the last one that answered) succeeded.
bool QueryDiskSpace(const std::string& path, std::int64_t& total, std::int64_t& free,
                    const QueryPatience& patience = {});

// How many answers of the volume holding the path came in different from the figures that a
// caller took in their place while they were late: a picture drawn from those is out of date.
std::uint32_t LateAnswerCorrections(const std::string& path);

// The user's decimal separator as the locale of the loading thread gave it, or '.'.
char DecimalSeparator();

}  // namespace spacegauge
