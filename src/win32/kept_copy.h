#pragma once
// The copy a write in place keeps beside a file with several names until the write is
// complete: which file it is, its bytes before, and the bytes written over them. The next save
// that finds it tells from it whether the file holds what a write cut short leaves, and only
// then puts the old bytes back; a file that is whole (the old bytes, the new ones, or anything
// else another program saved) is never touched. No <windows.h>: tested natively.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spacegauge {

struct KeptCopy {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    std::string before;
    std::string written;
};

std::string KeptCopyBytes(const KeptCopy& copy);

// Nothing when `bytes` are not one whole kept copy: a copy whose own write was cut short
// belongs to a write in place that never began.
std::optional<KeptCopy> KeptCopyFromBytes(std::string_view bytes);

// Whether `now` is what writing `written` over `before` leaves when cut short: the size is the
// old, the new or the larger one (room for the new size is taken first), and every byte is the
// old one, the new one, or past the old end a zero of the grown file. The old bytes whole and
// the new bytes whole are not: the first is the file as it was, the second a complete write.
bool IsCutShortWrite(const KeptCopy& copy, std::string_view now);

// The copy's name beside the file: "sgk", the volume's serial number and the file's index in
// 24 hex digits, ".tmp". Every name of the file in that folder leads a save to it.
std::wstring KeptCopyName(std::uint32_t volume, std::uint64_t index);

}  // namespace spacegauge
