#pragma once
// The attributes a saved file takes from the one it replaces. No <windows.h>: tested natively;
// the values are Windows' FILE_ATTRIBUTE_* ones, checked where they are used.
#include <cstdint>

namespace spacegauge {

namespace file_attribute {
constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint32_t kSystem = 0x4;
constexpr std::uint32_t kArchive = 0x20;
constexpr std::uint32_t kNotContentIndexed = 0x2000;
}  // namespace file_attribute

// Hidden, system and not-indexed carry over. The archive bit is set whatever the old file had:
// its contents changed, and an incremental backup that cleared the bit must take it again.
constexpr std::uint32_t NewFileAttributes(std::uint32_t old) {
    using namespace file_attribute;
    return (old & (kHidden | kSystem | kNotContentIndexed)) | kArchive;
}

}  // namespace spacegauge
