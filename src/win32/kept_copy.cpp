/*
 * Serializes a KeptCopy as a magic line, then a header of fixed-width uppercase hex fields, then
 * the two bodies back to back. The header holds the volume, the index, the two sizes and an FNV-1a
 * checksum of both bodies. Parsing gives a copy back only when every part is present and agrees.
 * IsCutShortWrite compares a file's current bytes against the copy, and KeptCopyName builds the
 * copy's file name from the same volume and index.
 */
#include "win32/kept_copy.h"

#include <algorithm>

namespace spacegauge {
namespace {

constexpr std::string_view kMagic = "Spacegauge kept copy 1\n";

// Hashes a and then b as one run of bytes, so bytes moved between the two parts are caught only by
// the sizes in the header.
std::uint64_t Fnv1a(std::string_view a, std::string_view b) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::string_view part : {a, b})
        for (const char c : part) hash = (hash ^ std::uint8_t(c)) * 1099511628211ull;
    return hash;
}

// Fixed-width hex by hand: no printf family, whose msvcrt on old Windows lacks "ll".
template <typename Text>
void AppendHex(Text& text, std::uint64_t value, int digits) {
    // Writes the most significant digit first; for example 0x2A with 4 digits appends "002A".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        text += typename Text::value_type("0123456789ABCDEF"[(value >> shift) & 0xF]);
}

// The next `digits` hex digits of `text`, and one separator after them.
std::optional<std::uint64_t> TakeHex(std::string_view& text, int digits, char separator) {
    // Lowercase hex is refused, as AppendHex writes only uppercase; `text` is consumed only on
    // success.
    if (text.size() < std::size_t(digits) + 1 || text[digits] != separator) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return std::nullopt;
        value = value << 4 | std::uint64_t(digit);
    }
    text.remove_prefix(digits + 1);
    return value;
}

}  // namespace

std::string KeptCopyBytes(const KeptCopy& copy) {
    std::string bytes(kMagic);
    AppendHex(bytes, copy.volume, 8);
    bytes += ' ';
    AppendHex(bytes, copy.index, 16);
    bytes += ' ';
    AppendHex(bytes, copy.before.size(), 16);
    bytes += ' ';
    AppendHex(bytes, copy.written.size(), 16);
    bytes += ' ';
    AppendHex(bytes, Fnv1a(copy.before, copy.written), 16);
    bytes += '\n';
    // For before "ab" and written "c", the header carries sizes 2 and 1 and the body is "abc".
    return bytes + copy.before + copy.written;
}

std::optional<KeptCopy> KeptCopyFromBytes(std::string_view bytes) {
    if (!bytes.starts_with(kMagic)) return std::nullopt;
    bytes.remove_prefix(kMagic.size());
    const auto volume = TakeHex(bytes, 8, ' ');
    const auto index = TakeHex(bytes, 16, ' ');
    const auto before = TakeHex(bytes, 16, ' ');
    const auto written = TakeHex(bytes, 16, ' ');
    const auto checksum = TakeHex(bytes, 16, '\n');
    if (!volume || !index || !before || !written || !checksum) return std::nullopt;
    // The body must be exactly the two sizes long, so a truncated or padded copy fails here;
    // `before` is checked first so the subtraction cannot wrap.
    if (*before > bytes.size() || *written != bytes.size() - *before) return std::nullopt;
    KeptCopy copy{std::uint32_t(*volume), *index, std::string(bytes.substr(0, *before)),
                  std::string(bytes.substr(*before))};
    // Catches a changed byte that leaves both sizes intact.
    if (Fnv1a(copy.before, copy.written) != *checksum) return std::nullopt;
    return copy;
}

bool IsCutShortWrite(const KeptCopy& copy, std::string_view now) {
    const std::string_view before = copy.before, written = copy.written;
    // Either whole body means the file is intact.
    if (now == before || now == written) return false;
    const std::size_t larger = std::max(before.size(), written.size());
    // For example, a before of 12 bytes and a written of 14 accept only sizes 12 and 14.
    if (now.size() != before.size() && now.size() != written.size() && now.size() != larger)
        return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        // Past the old end, only a zero counts as old, since that is what growing the file leaves
        // there.
        const bool old = i < before.size() ? now[i] == before[i] : now[i] == '\0';
        const bool fresh = i < written.size() && now[i] == written[i];
        if (!old && !fresh) return false;
    }
    return true;
}

std::wstring KeptCopyName(std::uint32_t volume, std::uint64_t index) {
    std::wstring name = L"sgk";
    AppendHex(name, volume, 8);
    AppendHex(name, index, 16);
    return name + L".tmp";
}

}  // namespace spacegauge
