#include "win32/kept_copy.h"

#include <algorithm>
#include <cstdio>

namespace spacegauge {
namespace {

constexpr std::string_view kMagic = "Spacegauge kept copy 1\n";

std::uint64_t Fnv1a(std::string_view a, std::string_view b) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::string_view part : {a, b})
        for (const char c : part) hash = (hash ^ std::uint8_t(c)) * 1099511628211ull;
    return hash;
}

}  // namespace

std::string KeptCopyBytes(const KeptCopy& copy) {
    char header[96];
    std::snprintf(header, sizeof header, "%08X %016llX %zu %zu %016llX\n", unsigned(copy.volume),
                  static_cast<unsigned long long>(copy.index), copy.before.size(),
                  copy.written.size(),
                  static_cast<unsigned long long>(Fnv1a(copy.before, copy.written)));
    return std::string(kMagic) + header + copy.before + copy.written;
}

std::optional<KeptCopy> KeptCopyFromBytes(std::string_view bytes) {
    if (!bytes.starts_with(kMagic)) return std::nullopt;
    bytes.remove_prefix(kMagic.size());
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos || end > 80) return std::nullopt;
    const std::string header(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
    unsigned volume = 0;
    unsigned long long index = 0, checksum = 0;
    std::size_t before = 0, written = 0;
    int consumed = 0;
    if (std::sscanf(header.c_str(), "%8X %16llX %zu %zu %16llX%n", &volume, &index, &before,
                    &written, &checksum, &consumed) != 5 ||
        std::size_t(consumed) != header.size())
        return std::nullopt;
    if (before > bytes.size() || written != bytes.size() - before) return std::nullopt;
    KeptCopy copy{volume, index, std::string(bytes.substr(0, before)),
                  std::string(bytes.substr(before))};
    if (Fnv1a(copy.before, copy.written) != checksum) return std::nullopt;
    return copy;
}

bool IsCutShortWrite(const KeptCopy& copy, std::string_view now) {
    const std::string_view before = copy.before, written = copy.written;
    if (now == before || now == written) return false;
    const std::size_t larger = std::max(before.size(), written.size());
    if (now.size() != before.size() && now.size() != written.size() && now.size() != larger)
        return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const bool old = i < before.size() ? now[i] == before[i] : now[i] == '\0';
        const bool fresh = i < written.size() && now[i] == written[i];
        if (!old && !fresh) return false;
    }
    return true;
}

std::wstring KeptCopyName(std::uint32_t volume, std::uint64_t index) {
    wchar_t name[40];
    std::swprintf(name, 40, L"sgk%08X%016llX.tmp", unsigned(volume),
                  static_cast<unsigned long long>(index));
    return name;
}

}  // namespace spacegauge
