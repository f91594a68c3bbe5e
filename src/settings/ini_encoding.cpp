/*
 * Picks the encoding from the first two bytes and edits the section in that encoding. An 8-bit
 * file goes to WithIniEntries<char> unchanged. A UTF-16 little-endian file is unpacked, edited
 * with its section, keys and values converted through toUtf16, and repacked behind its mark.
 */
#include "settings/ini_encoding.h"

#include <cstddef>

namespace spacegauge {
namespace {

constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";

std::u16string Utf16FromBytes(std::string_view bytes) {
    // Bytes are taken in pairs, low byte first, so 'A' followed by 0x00 gives u'A'. The halving
    // leaves out a trailing odd byte.
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto low = static_cast<unsigned char>(bytes[2 * i]);
        const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
        text[i] = char16_t(high << 8 | low);
    }
    return text;
}

std::string BytesFromUtf16(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

template <typename Convert>
auto Converted(const std::vector<IniEntry>& entries, const Convert& convert) {
    // The entry type follows what convert returns, so a u16string gives char16_t entries.
    std::vector<BasicIniEntry<typename decltype(convert(""))::value_type>> converted;
    converted.reserve(entries.size());
    for (const IniEntry& entry : entries)
        converted.push_back({convert(entry.key), convert(entry.value)});
    return converted;
}

std::string InUtf16(std::string_view fileBytes, std::string_view section,
                    const std::vector<IniEntry>& entries, const AnsiToUtf16& toUtf16) {
    // EncodingOf has already found the two-byte mark, so substr(2) stays in range.
    const std::string_view body = fileBytes.substr(2);
    const std::u16string text = Utf16FromBytes(body);
    const std::u16string edited =
        WithIniEntries<char16_t>(text, toUtf16(section), Converted(entries, toUtf16));
    // An odd last byte belongs to no character; it stays at the end.
    const std::string_view oddByte = body.substr(body.size() - body.size() % 2);
    return std::string(fileBytes.substr(0, 2)) + BytesFromUtf16(edited) + std::string(oddByte);
}

}  // namespace

IniEncoding EncodingOf(std::string_view fileBytes) {
    return fileBytes.starts_with(kUtf16LittleMark) ? IniEncoding::Utf16LittleEndian
                                                   : IniEncoding::EightBit;
}

std::string WithIniEntriesInBytes(std::string_view fileBytes, std::string_view section,
                                  const std::vector<IniEntry>& entries, const AnsiToUtf16& toUtf16,
                                  const LeadBytes& leadBytes) {
    if (EncodingOf(fileBytes) == IniEncoding::Utf16LittleEndian)
        return InUtf16(fileBytes, section, entries, toUtf16);
    // toUtf16 goes unused here; the bytes stay in the file's own code page.
    return WithIniEntries<char>(fileBytes, section, entries, leadBytes);
}

}  // namespace spacegauge
