/*
 * Checks WithIniEntries against the profile-function layout, case by case. The table tests run
 * through Stored on section "S" with no lead bytes. Separate tests cover the lines around an edit,
 * UTF-16 text, ASCII-only case folding and double-byte text. For double-byte text, two lead-byte
 * tables built by LeadBytesOf decide which bytes join the next byte into one character. Each
 * expectation is the whole resulting text, so a stray or missing line end fails as surely as a
 * wrong value.
 */
#include "settings/ini_text.h"

#include <gtest/gtest.h>

namespace spacegauge {
namespace {

// With the default LeadBytes, CharLength is always 1, so no byte is ever paired with the one after
// it.
std::string Stored(std::string_view text, std::vector<IniEntry> entries,
                   std::string_view section = "S") {
    return WithIniEntries<char>(text, section, entries);
}

// One row of the layout table; `what` is streamed into the failure message, since all rows share
// one test.
struct LayoutCase {
    const char* what;
    const char* text;
    std::vector<IniEntry> entries;
    const char* expected;
};

TEST(WithIniEntries, LaysOutTheTextAsTheProfileFunctionsDo) {
    // Trace of the last row: b=old is rewritten in place as b=2; a is not found, so a=1 goes after
    // it; c=3 goes after that; the second a then finds the a=1 line and rewrites it, giving b=2,
    // a=4, c=3. In the lone-CR row the first line ends in a bare CR, not LF, so NewLineEnd picks
    // CR LF for the new b line.
    const LayoutCase cases[] = {
        {"an empty text gets the section", "", {{"a", "1"}, {"b", "2"}}, "[S]\r\na=1\r\nb=2\r\n"},
        {"an existing key keeps its place",
         "[S]\r\na=old\r\nb=2\r\n",
         {{"a", "new"}},
         "[S]\r\na=new\r\nb=2\r\n"},
        {"names compare case-blind; the line takes the caller's spelling",
         "[s]\r\nICONSOURCE=x\r\n",
         {{"IconSource", "y"}},
         "[s]\r\nIconSource=y\r\n"},
        {"blanks around the key; the line becomes key=value",
         "[S]\r\n \ta \t= old \r\n",
         {{"a", "new"}},
         "[S]\r\na=new\r\n"},
        {"the first of two lines of a key is the one written",
         "[S]\r\na=1\r\na=2\r\n",
         {{"a", "3"}},
         "[S]\r\na=3\r\na=2\r\n"},
        {"a line without '=' names a key too",
         "[S]\r\na\r\nb=1\r\n",
         {{"a", "3"}},
         "[S]\r\na=3\r\nb=1\r\n"},
        {"a longer or commented name is another key",
         "[S]\r\nab=1\r\n;a=2\r\n",
         {{"a", "3"}},
         "[S]\r\nab=1\r\n;a=2\r\na=3\r\n"},
        {"a new key goes before the blank lines that end its section",
         "[S]\r\na=1\r\n\r\n\r\n[T]\r\nk=v\r\n",
         {{"b", "2"}},
         "[S]\r\na=1\r\nb=2\r\n\r\n\r\n[T]\r\nk=v\r\n"},
        {"a new key goes after a comment that ends its section",
         "[S]\r\na=1\r\n\r\n; c\r\n\r\n[T]\r\n",
         {{"b", "2"}},
         "[S]\r\na=1\r\n\r\n; c\r\nb=2\r\n\r\n[T]\r\n"},
        {"a section of only its header gets the key right after it",
         "[S]\r\n\r\n[T]\r\nk=v\r\n",
         {{"b", "2"}},
         "[S]\r\nb=2\r\n\r\n[T]\r\nk=v\r\n"},
        {"a new key at the end of the text, which had no last line end",
         "[S]\r\na=1",
         {{"b", "2"}},
         "[S]\r\na=1\r\nb=2\r\n"},
        {"a key written on a last line without line end gets one",
         "[S]\r\na=1",
         {{"a", "2"}},
         "[S]\r\na=2\r\n"},
        {"a new key before a closing Ctrl-Z",
         "[S]\r\na=1\r\n\x1A",
         {{"b", "2"}},
         "[S]\r\na=1\r\nb=2\r\n\x1A"},
        {"a new section goes to the end, after the blank lines there",
         "[T]\r\nk=v\r\n\r\n",
         {{"b", "2"}},
         "[T]\r\nk=v\r\n\r\n[S]\r\nb=2\r\n"},
        {"a new section after a last line without line end",
         "[T]\r\nk=v",
         {{"b", "2"}},
         "[T]\r\nk=v\r\n[S]\r\nb=2\r\n"},
        {"a header with blanks inside and a remark after it",
         "  [ s ] ; remark\r\na=1\r\n",
         {{"a", "2"}},
         "  [ s ] ; remark\r\na=2\r\n"},
        {"the name ends at the last ']'",
         "[S]x]\r\na=1\r\n",
         {{"a", "2"}},
         "[S]x]\r\na=1\r\n[S]\r\na=2\r\n"},
        {"an unclosed '[' opens no section",
         "[S\r\na=1\r\n",
         {{"a", "2"}},
         "[S\r\na=1\r\n[S]\r\na=2\r\n"},
        {"the first section of a name is the one written",
         "[S]\r\na=1\r\n[S]\r\nb=2\r\n",
         {{"b", "3"}},
         "[S]\r\na=1\r\nb=3\r\n[S]\r\nb=2\r\n"},
        {"keys before the first section belong to none",
         "; top\r\na=0\r\n\r\n[S]\r\n",
         {{"a", "1"}},
         "; top\r\na=0\r\n\r\n[S]\r\na=1\r\n"},
        {"a section name is not a prefix match",
         "[S1]\r\na=1\r\n",
         {{"a", "2"}},
         "[S1]\r\na=1\r\n[S]\r\na=2\r\n"},
        {"a value loses its leading blanks and keeps the rest",
         "[S]\r\n",
         {{"a", " \t x y \t"}},
         "[S]\r\na=x y \t\r\n"},
        {"lines ending in LF keep it; new lines take it",
         "[T]\nk=v\n\n[S]\na=1\n",
         {{"a", "2"}, {"b", "3"}},
         "[T]\nk=v\n\n[S]\na=2\nb=3\n"},
        {"lines ending in a lone CR keep it; new lines end in CR LF",
         "[S]\ra=1\r\n\n",
         {{"a", "2"}, {"b", "3"}},
         "[S]\ra=2\r\nb=3\r\n\n"},
        {"keys are stored in order, one after another",
         "[S]\r\nb=old\r\n",
         {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"a", "4"}},
         "[S]\r\nb=2\r\na=4\r\nc=3\r\n"},
    };
    for (const LayoutCase& c : cases) {
        EXPECT_EQ(Stored(c.text, c.entries), c.expected) << c.what;
    }
}

// Edits the second of three sections, named in lower case so that its header matches only
// case-blind. Every byte outside the changed lines must survive, including odd spacing, tabs,
// comments and blank lines.
TEST(WithIniEntries, LeavesEveryOtherLineAsItWas) {
    const std::string before =
        "; settings\r\n"
        "\r\n"
        "[Spacegauge1]\r\n"
        "  LabelText =  odd spacing  \r\n"
        "\tDrive=d\r\n"
        "\r\n"
        "[Spacegauge2]\r\n"
        "; the second docklet\r\n"
        "LabelText=two\r\n"
        "Extra=kept\r\n";
    // No lead bytes are set, so each byte above 0x7F is one character; the two trailing blank
    // lines stay at the very end.
    const std::string after =
        "[Spacegauge3]\r\n"
        "LabelText=\xE4\xF6\xFC bytes \x81\x8D\r\n"
        "\r\n"
        "\r\n";
    const std::string text = before + after;
    // <char> is spelled out because a std::string and a string literal cannot deduce the
    // basic_string_view parameters.
    const std::string stored =
        WithIniEntries<char>(text, "spacegauge2", {{"LabelText", "new"}, {"Update", "60"}});
    // find lands on the Spacegauge2 line, since the Spacegauge1 line reads "LabelText =" with a
    // blank before '='. LabelText is rewritten in place, and Update, being new, goes after
    // Extra=kept, the section's last line that is not blank, before the third header.
    EXPECT_EQ(stored, before.substr(0, before.find("LabelText=two")) +
                          "LabelText=new\r\nExtra=kept\r\nUpdate=60\r\n" + after);
}

// For char16_t, CharLength is always 1 and the lead bytes play no part. Section "s" finds [S], key
// "A" rewrites the a=1 line under the caller's spelling, and b is appended after it.
TEST(WithIniEntries, WorksOnUtf16Text) {
    const std::u16string text = u"[T]\r\nLabelText=\u4E2D\u6587\r\n\r\n[S]\r\na=1\r\n";
    EXPECT_EQ(WithIniEntries<char16_t>(text, u"s", {{u"A", u"\u00E9"}, {u"b", u"2"}}),
              u"[T]\r\nLabelText=\u4E2D\u6587\r\n\r\n[S]\r\nA=\u00E9\r\nb=2\r\n");
}

// AsciiLower maps only 'A' to 'Z', so neither pair here matches, and each entry lands as a new
// section or a new key.
TEST(WithIniEntries, OnlyAsciiLettersCompareCaseBlind) {
    // U+00C9 and U+00E9 are one letter in two cases, but not to the ASCII rule.
    EXPECT_EQ(WithIniEntries<char16_t>(u"[\u00C9]\r\n", u"\u00E9", {{u"a", u"1"}}),
              u"[\u00C9]\r\n[\u00E9]\r\na=1\r\n");
    // In 8-bit text a byte above 127 is never folded.
    EXPECT_EQ(Stored("[S]\r\n\xC9=1\r\n", {{"\xE9", "2"}}), "[S]\r\n\xC9=1\r\n\xE9=2\r\n");
}

// Lead bytes of the two double-byte code pages tried here, as their tables give them.
LeadBytes LeadBytesOf(std::initializer_list<std::pair<int, int>> ranges) {
    LeadBytes lead;
    for (const auto& [first, last] : ranges)
        for (int byte = first; byte <= last; ++byte) lead.set(std::size_t(byte));
    return lead;
}
const LeadBytes kShiftJis = LeadBytesOf({{0x81, 0x9F}, {0xE0, 0xFC}});  // code page 932
const LeadBytes kGbk = LeadBytesOf({{0x81, 0xFE}});                     // code page 936

// Like LayoutCase, but each row also names its section and points at the lead-byte table to walk
// with.
struct DoubleByteCase {
    const char* what;
    const LeadBytes* lead;
    const char* text;
    std::vector<IniEntry> entries;
    const char* section;
    const char* expected;
};

// Trace of the unclosed case: 0x83 lies in the first range of kShiftJis, so CharLength makes it
// and the 0x5D after it one character. FindChar never stops on that 0x5D, so the line opens no
// section and "[S\x83]" is added at the end. In the last row, the lone 0xB0 has nothing after it
// once SplitLines has cut off the CR LF, so it counts as one character.
TEST(WithIniEntries, WalksDoubleByteTextCharacterByCharacter) {
    const DoubleByteCase cases[] = {
        // U+30BD (katakana SO) is 83 5D in 932: its second byte is ']'.
        {"932: a remark after the header ending in a character whose second byte is ']'",
         &kShiftJis,
         "[Spacegauge1] \x83\x5D\r\nLabelText=old\r\n",
         {{"LabelText", "new"}},
         "Spacegauge1",
         "[Spacegauge1] \x83\x5D\r\nLabelText=new\r\n"},
        {"932: a section name of such characters",
         &kShiftJis,
         "[\x83\x5D\x83\x5D]\r\na=1\r\n",
         {{"a", "2"}},
         "\x83\x5D\x83\x5D",
         "[\x83\x5D\x83\x5D]\r\na=2\r\n"},
        {"932: a ']' that is only a second byte closes nothing",
         &kShiftJis,
         "[S\x83\x5D\r\na=1\r\n",
         {{"a", "2"}},
         "S\x83",
         "[S\x83\x5D\r\na=1\r\n[S\x83]\r\na=2\r\n"},
        // U+4E2D is 92 86, U+6587 95 B6 in 932; bytes the code page does not name stay too.
        {"932: values keep their bytes",
         &kShiftJis,
         "[S]\r\nLabelText=\x92\x86\r\n",
         {{"LabelText", "\x92\x86\x95\xB6 $up%"}, {"Drive", "c"}},
         "S",
         "[S]\r\nLabelText=\x92\x86\x95\xB6 $up%\r\nDrive=c\r\n"},
        // In 936, B0 41 and B0 61 are two characters: their second bytes are no letters.
        {"936: a second byte that looks like a capital is not folded",
         &kGbk,
         "[S]\r\n\xB0\x41=1\r\n",
         {{"\xB0\x61", "2"}},
         "S",
         "[S]\r\n\xB0\x41=1\r\n\xB0\x61=2\r\n"},
        {"936: a single-byte capital still is",
         &kGbk,
         "[S]\r\n\xB0\xA1"
         "A=1\r\n",
         {{"\xB0\xA1"
           "a",
           "2"}},
         "s",
         "[S]\r\n\xB0\xA1"
         "a=2\r\n"},
        {"936: a header whose name ends in a second byte '['",
         &kGbk,
         "[\xD6\xD0\xB0\x5B]\r\na=1\r\n",
         {{"a", "2"}},
         "\xD6\xD0\xB0\x5B",
         "[\xD6\xD0\xB0\x5B]\r\na=2\r\n"},
        // A blank is never a second byte; a lead byte ends a line alone when nothing follows.
        {"936: blanks around a key made of double-byte characters",
         &kGbk,
         "[S]\r\n \xD6\xD0\xCE\xC4 =1\r\n\xB0\r\n",
         {{"\xD6\xD0\xCE\xC4", "2"}, {"\xB0", "3"}},
         "S",
         "[S]\r\n\xD6\xD0\xCE\xC4=2\r\n\xB0=3\r\n"},
    };
    // Unlike Stored, each row passes its own section and lead bytes.
    for (const DoubleByteCase& c : cases) {
        EXPECT_EQ(WithIniEntries<char>(c.text, c.section, c.entries, *c.lead), c.expected)
            << c.what;
    }
}

// The same bytes in a single-byte code page are single characters: the ']' of 83 5D closes.
TEST(WithIniEntries, TakesEveryByteForACharacterWithoutLeadBytes) {
    // With no lead bytes, 0x83 stands alone and the 0x5D after it is the last ']'. The header
    // therefore names "S\x83", and a=1 is rewritten in place.
    EXPECT_EQ(Stored("[S\x83\x5D\r\na=1\r\n", {{"a", "2"}}, "S\x83"), "[S\x83\x5D\r\na=2\r\n");
}

}  // namespace
}  // namespace spacegauge
