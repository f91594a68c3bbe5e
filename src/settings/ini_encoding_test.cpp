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

std::string Utf16Bytes(std::u16string_view text, bool bigEndian = false) {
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
    // Windows knows one Unicode form: the UTF-8 and big-endian marks are 8-bit bytes to it.
    EXPECT_EQ(EncodingOf("\xFE\xFF[S]"), IniEncoding::EightBit);
    EXPECT_EQ(EncodingOf("\xEF\xBB\xBF[S]"), IniEncoding::EightBit);
    EXPECT_EQ(EncodingOf("\xEF\xBB[S]"), IniEncoding::EightBit);
}

TEST(WithIniEntriesInBytes, KeepsAnEightBitFileEightBitAndItsBytesUnconverted) {
    // Bytes that no code page conversion would give back, in another section and in the value.
    const std::string file = "[Other]\r\nLabelText=\x81\x8D\x8F\x90\x9D\xE9\xFF\r\n";
    EXPECT_EQ(Saved(file, {{"LabelText", "\x80\xE9"}}),
              file + "[Spacegauge1]\r\nLabelText=\x80\xE9\r\n");
    EXPECT_EQ(Saved("", {{"Drive", "c"}}), "[Spacegauge1]\r\nDrive=c\r\n");
}

TEST(WithIniEntriesInBytes, EditsAUtf16LittleEndianFileAsUtf16) {
    const std::string file = Utf16Bytes(
        u"[Spacegauge2]\r\nLabelText=\u4E2D\u6587 \U0001F600\r\n\r\n[spacegauge1]\r\n"
        u"LabelText=old\r\n");
    EXPECT_EQ(Saved(file, {{"LabelText", "\x80 \xE9"}, {"Drive", "d"}}),
              Utf16Bytes(u"[Spacegauge2]\r\nLabelText=\u4E2D\u6587 \U0001F600\r\n\r\n"
                         u"[spacegauge1]\r\nLabelText=\u20AC \u00E9\r\nDrive=d\r\n"));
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

// Windows' profile functions read such a file as 8-bit text whose first line begins with the
// mark's bytes, so the section on that line is not theirs: the save adds the section at the
// end, its value's bytes unconverted, and every byte before stays as it was.
TEST(WithIniEntriesInBytes, TakesAFileWithTheUtf8MarkForEightBitText) {
    const std::string file = "\xEF\xBB\xBF[Spacegauge1]\r\nLabelText=Caf\xC3\xA9\r\n";
    EXPECT_EQ(Saved(file, {{"LabelText", "Caf\xE9"}}),
              file + "[Spacegauge1]\r\nLabelText=Caf\xE9\r\n");
    // Saved again, the section it made is the one edited: nothing grows.
    const std::string once = Saved(file, {{"LabelText", "Caf\xE9"}});
    EXPECT_EQ(Saved(once, {{"LabelText", "Caf\xE9"}}), once);
}

TEST(WithIniEntriesInBytes, TakesABigEndianUtf16FileForEightBitText) {
    const std::string file = Utf16Bytes(u"[Spacegauge1]\r\nDrive=d\r\n", true);
    const std::string saved = Saved(file, {{"Drive", "c"}});
    EXPECT_EQ(saved.substr(0, file.size()), file) << "the file's own bytes are kept";
    EXPECT_EQ(saved.substr(file.size()), "[Spacegauge1]\r\nDrive=c\r\n");
}

}  // namespace
}  // namespace spacegauge
