#include "settings/ini_encoding.h"

#include <cstddef>

namespace spacegauge {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";

std::u16string Utf16FromBytes(std::string_view bytes, bool bigEndian) {
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        text[i] = bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    }
    return text;
}

std::string BytesFromUtf16(std::u16string_view text, bool bigEndian) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t c : text) {
        const char high = char(c >> 8), low = char(c & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// A surrogate without its partner becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text) {
    std::string utf8;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            utf8 += char(c);
        } else if (c < 0x800) {
            utf8 += char(0xC0 | c >> 6);
            utf8 += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += char(0xE0 | c >> 12);
            utf8 += char(0x80 | (c >> 6 & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        } else {
            utf8 += char(0xF0 | c >> 18);
            utf8 += char(0x80 | (c >> 12 & 0x3F));
            utf8 += char(0x80 | (c >> 6 & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

template <typename Convert>
auto Converted(const std::vector<IniEntry>& entries, const Convert& convert) {
    std::vector<BasicIniEntry<typename decltype(convert(""))::value_type>> converted;
    converted.reserve(entries.size());
    for (const IniEntry& entry : entries)
        converted.push_back({convert(entry.key), convert(entry.value)});
    return converted;
}

std::string InUtf16(std::string_view fileBytes, bool bigEndian, std::string_view section,
                    const std::vector<IniEntry>& entries, const AnsiToUtf16& toUtf16) {
    const std::string_view body = fileBytes.substr(2);
    const std::u16string text = Utf16FromBytes(body, bigEndian);
    const std::u16string edited =
        WithIniEntries<char16_t>(text, toUtf16(section), Converted(entries, toUtf16));
    // An odd last byte belongs to no character; it stays at the end.
    const std::string_view oddByte = body.substr(body.size() - body.size() % 2);
    return std::string(fileBytes.substr(0, 2)) + BytesFromUtf16(edited, bigEndian) +
           std::string(oddByte);
}

}  // namespace

IniEncoding EncodingOf(std::string_view fileBytes) {
    if (fileBytes.starts_with(kUtf16LittleMark)) return IniEncoding::Utf16LittleEndian;
    if (fileBytes.starts_with(kUtf16BigMark)) return IniEncoding::Utf16BigEndian;
    if (fileBytes.starts_with(kUtf8Mark)) return IniEncoding::Utf8;
    return IniEncoding::EightBit;
}

std::string WithIniEntriesInBytes(std::string_view fileBytes, std::string_view section,
                                  const std::vector<IniEntry>& entries,
                                  const AnsiToUtf16& toUtf16) {
    switch (EncodingOf(fileBytes)) {
        case IniEncoding::Utf16LittleEndian:
            return InUtf16(fileBytes, false, section, entries, toUtf16);
        case IniEncoding::Utf16BigEndian:
            return InUtf16(fileBytes, true, section, entries, toUtf16);
        case IniEncoding::Utf8: {
            const auto toUtf8 = [&](std::string_view ansi) { return Utf8FromUtf16(toUtf16(ansi)); };
            return std::string(kUtf8Mark) + WithIniEntries<char>(fileBytes.substr(kUtf8Mark.size()),
                                                                 toUtf8(section),
                                                                 Converted(entries, toUtf8));
        }
        case IniEncoding::EightBit:
            break;
    }
    return WithIniEntries<char>(fileBytes, section, entries);
}

}  // namespace spacegauge
