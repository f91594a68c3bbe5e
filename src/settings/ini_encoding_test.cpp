#include "settings/ini_encoding.h"

#include <gtest/gtest.h>

namespace spacegauge {
namespace {

// Windows-1252 stands in for the system's code page: 0x80 is the euro sign, the bytes from
// 0xA0 up are Latin-1.
std::u16string FromCp1252(std::string_view text) {
    std::u16string utf16;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        utf16 += byte == 0x80 ? u'\u20AC' : char16_t(byte);
    }
    return utf16;
}

std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t c : text) {
        const char high = char(c >> 8), low = char(c & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

std::string Saved(std::string_view file, std::vector<IniEntry> entries) {
    return WithIniEntriesInBytes(file, "Spacegauge1", entries, FromCp1252);
}

TEST(EncodingOf, GoesByTheByteOrderMark) {
    EXPECT_EQ(EncodingOf(""), IniEncoding::EightBit);
    EXPECT_EQ(EncodingOf("[S]\r\n"), IniEncoding::EightBit);
    EXPECT_EQ(EncodingOf("\xFF"), IniEncoding::EightBit);
    EXPECT_EQ(EncodingOf("\xFF\xFE"), IniEncoding::Utf16LittleEndian);
    EXPECT_EQ(EncodingOf("\xFE\xFF[S]"), IniEncoding::Utf16BigEndian);
    EXPECT_EQ(EncodingOf("\xEF\xBB\xBF[S]"), IniEncoding::Utf8);
    EXPECT_EQ(EncodingOf("\xEF\xBB[S]"), IniEncoding::EightBit);
}

TEST(WithIniEntriesInBytes, KeepsAnEightBitFileEightBitAndItsBytesUnconverted) {
    // Bytes that no code page conversion would give back, in another section and in the value.
    const std::string file = "[Other]\r\nLabelText=\x81\x8D\x8F\x90\x9D\xE9\xFF\r\n";
    EXPECT_EQ(Saved(file, {{"LabelText", "\x80\xE9"}}),
              file + "[Spacegauge1]\r\nLabelText=\x80\xE9\r\n");
    EXPECT_EQ(Saved("", {{"Drive", "c"}}), "[Spacegauge1]\r\nDrive=c\r\n");
}

TEST(WithIniEntriesInBytes, EditsAUtf16FileAsUtf16InItsByteOrder) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::string file = Utf16Bytes(
            u"[Spacegauge2]\r\nLabelText=\u4E2D\u6587 \U0001F600\r\n\r\n[spacegauge1]\r\n"
            u"LabelText=old\r\n",
            bigEndian);
        EXPECT_EQ(Saved(file, {{"LabelText", "\x80 \xE9"}, {"Drive", "d"}}),
                  Utf16Bytes(u"[Spacegauge2]\r\nLabelText=\u4E2D\u6587 \U0001F600\r\n\r\n"
                             u"[spacegauge1]\r\nLabelText=\u20AC \u00E9\r\nDrive=d\r\n",
                             bigEndian));
    }
}

TEST(WithIniEntriesInBytes, AnEmptyUtf16FileGetsItsFirstSectionInUtf16) {
    EXPECT_EQ(Saved("\xFF\xFE", {{"Drive", "c"}}),
              Utf16Bytes(u"[Spacegauge1]\r\nDrive=c\r\n", false));
}

TEST(WithIniEntriesInBytes, AnOddLastByteOfAUtf16FileStaysAtTheEnd) {
    const std::string file = Utf16Bytes(u"[Spacegauge1]\r\n", false) + "X";
    EXPECT_EQ(Saved(file, {{"Drive", "c"}}),
              Utf16Bytes(u"[Spacegauge1]\r\nDrive=c\r\n", false) + "X");
}

TEST(WithIniEntriesInBytes, WritesUtf8IntoAFileWithTheUtf8Mark) {
    // The rest of the file stays as it is, even bytes that are not UTF-8.
    const std::string file = "\xEF\xBB\xBF[Other]\r\nLabelText=\xC3\xA9 \xFF\r\n";
    EXPECT_EQ(Saved(file, {{"LabelText", "\x80\xE9"}}),
              file + "[Spacegauge1]\r\nLabelText=\xE2\x82\xAC\xC3\xA9\r\n");
}

TEST(WithIniEntriesInBytes, ConvertsCharactersBeyondTheBasicPlaneToUtf8) {
    const AnsiToUtf16 wide = [](std::string_view text) {
        return text == "x" ? std::u16string(u"\U0001F600\xD800") : FromCp1252(text);
    };
    EXPECT_EQ(WithIniEntriesInBytes("\xEF\xBB\xBF", "S", {{"k", "x"}}, wide),
              "\xEF\xBB\xBF[S]\r\nk=\xF0\x9F\x98\x80\xEF\xBF\xBD\r\n");
}

}  // namespace
}  // namespace spacegauge
