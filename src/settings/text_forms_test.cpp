/*
 * Table-driven GoogleTest checks of the text forms. Each table pairs an input with its expected
 * value or text, and a loop checks every row, naming the failing row with SCOPED_TRACE or a
 * streamed message. The tests cover the accepted and rejected integer forms with their range
 * limits, the strict reader's exact message, the lenient and INI fallbacks, the colour table's
 * layout and uniqueness, both colour conversions and their round trip, the command's quote swap,
 * and which values the writer quotes.
 */
#include "settings/text_forms.h"

#include <set>

#include <gtest/gtest.h>

#include "win32/exception.h"

namespace spacegauge {
namespace {

struct IntegerCase {
    const char* text;
    std::int32_t value;
};

TEST(ParseIntegerText, AcceptsEveryFormAndRangeLimit) {
    // Tests both range ends: "-2147483648" fits only because negatives get the larger limit.
    // "$FFFFFFFF" and "$80000000" are bit patterns, so they read as -1 and INT32_MIN instead of
    // failing, and "-$80000000" wraps back to INT32_MIN.
    const IntegerCase cases[] = {
        {"0", 0},
        {"24", 24},
        {"007", 7},
        {"+5", 5},
        {"-5", -5},
        {" 7", 7},
        {"   -12", -12},
        {"2147483647", 2147483647},
        {"+2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$10", 16},
        {"x1F", 31},
        {"X1f", 31},
        {"0x10", 16},
        {"0XaB", 171},
        {"-$10", -16},
        {"+0x10", 16},
        {"$ffffff", 0x00FFFFFF},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"-$80000000", INT32_MIN},
        {"$000000001", 1},  // leading zeros are not significant
        {"$00A6671A", 0x00A6671A},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = ParseIntegerText(c.text);
        // ASSERT ends the test on a miss, before the empty optional below would be dereferenced.
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.value);
    }
}

TEST(ParseIntegerText, RejectsMalformedText) {
    // Each row breaks one rule: a blank at the end, a doubled or split sign, a prefix with no
    // digits, a non-hex digit, a decimal one past either limit, or nine significant hex digits.
    const char* const cases[] = {
        "",           "   ",         "abc",        "60 s",        "7 ",         "1.5",
        "--5",        "+-5",         "- 5",        "$",           "0x",         "x",
        "+",          "$1G",         "2147483648", "-2147483649", "4294967296", "99999999999",
        "$100000000", "0x1FFFFFFFF", "0x 1",       "5\t",         "red",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(ParseIntegerText(text).has_value()) << "'" << text << "'";
    }
}

TEST(StrictIntegerFromText, ReportsTheOffendingText) {
    // Includes an empty text and an out-of-range one; the message must quote each exactly as
    // given.
    const char* const cases[] = {"abc", "", "60 s", "2147483648"};
    for (const char* text : cases) {
        try {
            StrictIntegerFromText(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const Exception& error) {
            EXPECT_EQ(std::string(error.what()),
                      "'" + std::string(text) + "' is not a valid integer value");
        }
    }
    EXPECT_EQ(StrictIntegerFromText("-5"), -5);
}

// Only a text that fails to parse takes the fallback. The "0" row shows that a zero result is not
// mistaken for a failure.
TEST(LenientIntegerFromText, FallsBackOnlyForNonIntegers) {
    EXPECT_EQ(LenientIntegerFromText("abc", 1), 1);
    EXPECT_EQ(LenientIntegerFromText("", 2), 2);
    EXPECT_EQ(LenientIntegerFromText("2147483648", 3), 3);
    EXPECT_EQ(LenientIntegerFromText(" 7", 1), 7);
    EXPECT_EQ(LenientIntegerFromText("0", 1), 0);
}

TEST(IniIntegerFromText, TreatsCHexPrefixAndFallsBack) {
    const struct {
        const char* text;
        std::int32_t fallback;
        std::int32_t value;
    } cases[] = {
        {"0x10", 1, 16},       {"0X1f", 1, 31}, {"0x", 9, 9},   {"0x0", 1, 0},
        {"abc", 1, 1},         {" 7", 1, 7},    {"", 2, 2},     {"yes", 1, 1},
        {"0xFFFFFFFF", 0, -1}, {"0x1G", 4, 4},  {"0x-5", 4, 4}, {"2", 1, 2},
    };
    // "0x1G" and "0x-5" show that the rewritten "$" text still fails and falls back. "0x" alone is
    // too short to rewrite and falls back as well.
    for (const auto& c : cases) {
        EXPECT_EQ(IniIntegerFromText(c.text, c.fallback), c.value) << "'" << c.text << "'";
    }
}

TEST(DecimalText, PrintsSignAndDigitsOnly) {
    EXPECT_EQ(DecimalText(0), "0");
    EXPECT_EQ(DecimalText(24), "24");
    EXPECT_EQ(DecimalText(-1), "-1");
    EXPECT_EQ(DecimalText(INT32_MAX), "2147483647");
    EXPECT_EQ(DecimalText(INT32_MIN), "-2147483648");
}

// Unique names and unique values keep both lookup directions one-to-one. The fixed indexes pin the
// table's order, and each of the first sixteen entries must lie in 0..0x00FFFFFF.
TEST(ColorNames, HasUniqueNamesAndValuesWithStandardColoursFirst) {
    const auto& names = ColorNames();
    std::set<std::string_view> seenNames;
    std::set<ColorValue> seenValues;
    for (const ColorName& entry : names) {
        EXPECT_TRUE(seenNames.insert(entry.name).second) << entry.name;
        EXPECT_TRUE(seenValues.insert(entry.value).second) << entry.name;
    }
    EXPECT_EQ(names[0].name, "clBlack");
    EXPECT_EQ(names[9].name, "clRed");
    EXPECT_EQ(names[9].value, 0x000000FF);
    EXPECT_EQ(names[15].name, "clWhite");
    EXPECT_EQ(names[16].name, "clMoneyGreen");
    EXPECT_EQ(names[51].name, "clWindowText");
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(names[i].value >= 0 && names[i].value <= 0x00FFFFFF)
            << names[i].name << " is not an RGB colour";
    }
}

// The mixed-case rows show that case is ignored across the whole name, and the integer rows reach
// the same values the names give.
TEST(ColorFromText, ReadsNamesCaseBlindAndIntegers) {
    const struct {
        const char* text;
        ColorValue value;
    } cases[] = {
        {"clRed", 0x000000FF},
        {"CLRED", 0x000000FF},
        {"clred", 0x000000FF},
        {"255", 0x000000FF},
        {"$ffffff", 0x00FFFFFF},
        {"clBtnFace", static_cast<ColorValue>(0xFF00000F)},
        {"CL3dDkShadow", static_cast<ColorValue>(0xFF000015)},
        {"clNone", 0x1FFFFFFF},
        {"clDefault", 0x20000000},
        {"$00A6671A", 0x00A6671A},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorFromText(c.text), c.value) << c.text;
    }
}

TEST(ColorFromText, RejectsUnknownTextWithIntegerMessage) {
    // Blanks around a name, or a longer name, do not match, and the failure carries the integer
    // reader's message.
    const char* const cases[] = {"red", "", " clRed", "clRed ", "clWhitish"};
    for (const char* text : cases) {
        try {
            ColorFromText(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const Exception& error) {
            EXPECT_EQ(std::string(error.what()),
                      "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

// A value with no name is written as eight hex digits, the high bits included, so -2 becomes
// "$FFFFFFFE".
TEST(ColorToText, WritesNameOrEightHexDigits) {
    const struct {
        ColorValue value;
        const char* text;
    } cases[] = {
        {0x00FFFFFF, "clWhite"},
        {0x000000FF, "clRed"},
        {static_cast<ColorValue>(0xFF00000F), "clBtnFace"},
        {0x00A6671A, "$00A6671A"},
        {0x00123456, "$00123456"},
        {0x00ABCDEF, "$00ABCDEF"},
        {static_cast<ColorValue>(0xFF0000FF), "$FF0000FF"},
        {-2, "$FFFFFFFE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToText(c.value), c.text);
    }
}

// A hex text whose value has a name comes back as that name, so "$ffffff" returns as "clWhite".
// Every table entry must survive the trip to text and back.
TEST(ColorText, RoundTripsThroughTheFileForm) {
    EXPECT_EQ(ColorToText(ColorFromText("$00123456")), "$00123456");
    EXPECT_EQ(ColorToText(ColorFromText("clBtnFace")), "clBtnFace");
    EXPECT_EQ(ColorToText(ColorFromText("$ffffff")), "clWhite");
    for (const ColorName& entry : ColorNames()) {
        EXPECT_EQ(ColorFromText(ColorToText(entry.value)), entry.value) << entry.name;
    }
}

// "!!!" shows that pairs are taken left to right and the leftover '!' is kept, and "!!!!" gives
// two quotes.
TEST(CommandIniText, ConvertsQuotesBothWays) {
    const struct {
        const char* file;
        const char* command;
    } cases[] = {
        {"!!explorer.exe!! /e, C:", "\"explorer.exe\" /e, C:"},
        {"!!!", "\"!"},
        {"!!!!", "\"\""},
        {"!", "!"},
        {"a!b", "a!b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandFromIniText(c.file), c.command) << c.file;
    }
    EXPECT_EQ(CommandToIniText("\"explorer.exe\" /e, C:"), "!!explorer.exe!! /e, C:");
    EXPECT_EQ(CommandToIniText("\"\""), "!!!!");
    EXPECT_EQ(CommandToIniText("no quotes!"), "no quotes!");
}

// A value gets quoted only when it has a blank at either end or the same quote at both ends. A
// lone quote, mismatched quotes and inner quotes stay as they are, and a value that is already
// quoted gains an outer pair, which is the only pair the reader strips.
TEST(ValueAsWritten, QuotesOnlyWhatTheReaderWouldChange) {
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"Disk $tgb", "Disk $tgb"},
        {"", ""},
        {"C: $up%", "C: $up%"},
        {"Drive: C -  Free: $rgb.gb", "Drive: C -  Free: $rgb.gb"},
        {"\"", "\""},  // one quote is no pair
        {"'", "'"},
        {"a \"b\" c", "a \"b\" c"},
        {"\"Disk\" $tgb", "\"Disk\" $tgb"},
        {"'Disk $tgb\"", "'Disk $tgb\""},  // quotes that do not match are kept
        {"\x83\x5D", "\x83\x5D"},
        {"'Disk $tgb'", "\"'Disk $tgb'\""},
        {"\"Disk\" $tgb \"x\"", "\"\"Disk\" $tgb \"x\"\""},
        {"\"\"", "\"\"\"\""},
        {"  Disk $tgb  ", "\"  Disk $tgb  \""},
        {" x", "\" x\""},
        {"x\t", "\"x\t\""},
        {" ", "\" \""},
    };
    for (const auto& c : cases) EXPECT_EQ(ValueAsWritten(c.value), c.written) << c.value;
}

}  // namespace
}  // namespace spacegauge
