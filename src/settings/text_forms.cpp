/*
 * Converts between settings-file text and values: integers in decimal or hex, colours to and from
 * a 52-entry name table, values quoted so the reader leaves them unchanged, and the command's
 * double quotes swapped with "!!". Parsing walks a Cursor over the text. ParseIntegerText is the
 * core; the strict, lenient and INI readers wrap it and differ only in what they do when it fails.
 * ColorFromText tries the names first and then the strict integer reader, so an unknown name fails
 * with the integer message. ColorToText also searches the names first, so a value that has a name
 * is written as that name.
 */
#include "settings/text_forms.h"

#include <cstdio>

#include "win32/exception.h"

namespace spacegauge {

namespace {

// Reading position over a borrowed view, which must outlive the cursor.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool AtEnd() const { return pos >= text.size(); }
    // Past the end this yields '\0', which no digit, sign or prefix test accepts, so callers can
    // look ahead without a separate bounds check.
    char Peek(std::size_t ahead = 0) const {
        return pos + ahead < text.size() ? text[pos + ahead] : '\0';
    }
};

// Returns -1 for any character that is not a hex digit, and HexPattern rejects the whole text on
// it.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips "$", "x", "X", "0x" or "0X"; false when none is there.
bool SkipHexPrefix(Cursor& cursor) {
    // The one-character prefixes are tested first; a lone '0' is not a prefix, so "0" and "007"
    // fall through to the decimal reader.
    const char first = cursor.Peek();
    if (first == '$' || first == 'x' || first == 'X') {
        cursor.pos += 1;
        return true;
    }
    const char second = cursor.Peek(1);
    if (first == '0' && (second == 'x' || second == 'X')) {
        cursor.pos += 2;
        return true;
    }
    return false;
}

// The rest of the text as a 32-bit pattern: at least one digit, at most eight that count.
std::optional<std::uint32_t> HexPattern(Cursor& cursor) {
    // A prefix or sign with no digits after it, as in "$" or "0x", is rejected here.
    if (cursor.AtEnd()) return std::nullopt;
    std::uint32_t pattern = 0;
    // Counts digits only from the first nonzero one, so leading zeros are unlimited: "$000000001"
    // has nine digits but one significant and gives 1, while "$100000000" has nine significant
    // digits and is rejected.
    int significant = 0;
    for (; !cursor.AtEnd(); ++cursor.pos) {
        const int digit = HexDigitValue(cursor.Peek());
        if (digit < 0) return std::nullopt;
        if (significant > 0 || digit != 0) ++significant;
        if (significant > 8) return std::nullopt;
        // At most eight significant digits are ever shifted in, so no set bit is pushed out of the
        // 32-bit pattern.
        pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
    }
    return pattern;
}

// The rest of the text as a magnitude no larger than `limit`.
std::optional<std::uint32_t> DecimalMagnitude(Cursor& cursor, std::uint32_t limit) {
    // An empty rest, as after a lone "+", is no number.
    if (cursor.AtEnd()) return std::nullopt;
    std::uint32_t magnitude = 0;
    for (; !cursor.AtEnd(); ++cursor.pos) {
        const char c = cursor.Peek();
        if (!IsDecimalDigit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint32_t>(c - '0');
        // Checks before multiplying, since magnitude * 10 + digit exceeds the limit exactly when
        // magnitude > (limit - digit) / 10. With limit 2147483647 and magnitude 214748364, digit 7
        // gives 214748364 and is accepted, and digit 8 gives 214748363 and is rejected.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    return magnitude;
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualAsciiCaseBlind(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    }
    return true;
}

constexpr ColorValue Pattern(std::uint32_t bits) {
    return static_cast<ColorValue>(bits);
}

}  // namespace

std::optional<std::int32_t> ParseIntegerText(std::string_view text) {
    // Only ' ' counts as a leading blank. A tab, or a blank at the end, makes the text fail, as
    // "5\t" and "7 " do in the tests.
    Cursor cursor{text};
    while (cursor.Peek() == ' ') ++cursor.pos;
    bool negative = false;
    // One sign at most; in "--5" the second '-' reaches the digit loop and fails there.
    if (cursor.Peek() == '+' || cursor.Peek() == '-') {
        negative = cursor.Peek() == '-';
        ++cursor.pos;
    }
    if (SkipHexPrefix(cursor)) {
        const auto pattern = HexPattern(cursor);
        if (!pattern) return std::nullopt;
        // Unsigned negation: "-$80000000" wraps to the lowest value instead of overflowing.
        return static_cast<std::int32_t>(negative ? 0u - *pattern : *pattern);
    }
    // The negative limit is one larger so that "-2147483648" fits. Its magnitude 0x80000000,
    // negated as unsigned, stays 0x80000000, and the cast turns that into INT32_MIN.
    const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    const auto magnitude = DecimalMagnitude(cursor, limit);
    if (!magnitude) return std::nullopt;
    return static_cast<std::int32_t>(negative ? 0u - *magnitude : *magnitude);
}

std::int32_t StrictIntegerFromText(std::string_view text) {
    const auto value = ParseIntegerText(text);
    // The message quotes the text exactly as given, an empty text included, and callers show it to
    // the user.
    if (!value) throw Exception("'" + std::string(text) + "' is not a valid integer value");
    return *value;
}

std::int32_t LenientIntegerFromText(std::string_view text, std::int32_t fallback) {
    return ParseIntegerText(text).value_or(fallback);
}

std::int32_t IniIntegerFromText(std::string_view text, std::int32_t fallback) {
    // A "0x" text of three or more characters is read as "$" plus the rest: "0x10" becomes "$10",
    // which is 16. "0x" alone is passed on unchanged, fails, and takes the fallback.
    const bool cPrefix = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (!cPrefix) return LenientIntegerFromText(text, fallback);
    return LenientIntegerFromText("$" + std::string(text.substr(2)), fallback);
}

std::string DecimalText(std::int32_t value) {
    return std::to_string(value);
}

// Built once at compile time and returned by reference for the life of the program. Both lookups
// take the first match, and names and values are each unique, so the order decides no result.
const std::array<ColorName, 52>& ColorNames() {
    static constexpr std::array<ColorName, 52> names{{
        {"clBlack", Pattern(0x00000000)},
        {"clMaroon", Pattern(0x00000080)},
        {"clGreen", Pattern(0x00008000)},
        {"clOlive", Pattern(0x00008080)},
        {"clNavy", Pattern(0x00800000)},
        {"clPurple", Pattern(0x00800080)},
        {"clTeal", Pattern(0x00808000)},
        {"clGray", Pattern(0x00808080)},
        {"clSilver", Pattern(0x00C0C0C0)},
        {"clRed", Pattern(0x000000FF)},
        {"clLime", Pattern(0x0000FF00)},
        {"clYellow", Pattern(0x0000FFFF)},
        {"clBlue", Pattern(0x00FF0000)},
        {"clFuchsia", Pattern(0x00FF00FF)},
        {"clAqua", Pattern(0x00FFFF00)},
        {"clWhite", Pattern(0x00FFFFFF)},
        {"clMoneyGreen", Pattern(0x00C0DCC0)},
        {"clSkyBlue", Pattern(0x00F0CAA6)},
        {"clCream", Pattern(0x00F0FBFF)},
        {"clMedGray", Pattern(0x00A4A0A0)},
        {"clActiveBorder", Pattern(0xFF00000A)},
        {"clActiveCaption", Pattern(0xFF000002)},
        {"clAppWorkSpace", Pattern(0xFF00000C)},
        {"clBackground", Pattern(0xFF000001)},
        {"clBtnFace", Pattern(0xFF00000F)},
        {"clBtnHighlight", Pattern(0xFF000014)},
        {"clBtnShadow", Pattern(0xFF000010)},
        {"clBtnText", Pattern(0xFF000012)},
        {"clCaptionText", Pattern(0xFF000009)},
        {"clDefault", Pattern(0x20000000)},
        {"clGradientActiveCaption", Pattern(0xFF00001B)},
        {"clGradientInactiveCaption", Pattern(0xFF00001C)},
        {"clGrayText", Pattern(0xFF000011)},
        {"clHighlight", Pattern(0xFF00000D)},
        {"clHighlightText", Pattern(0xFF00000E)},
        {"clHotLight", Pattern(0xFF00001A)},
        {"clInactiveBorder", Pattern(0xFF00000B)},
        {"clInactiveCaption", Pattern(0xFF000003)},
        {"clInactiveCaptionText", Pattern(0xFF000013)},
        {"clInfoBk", Pattern(0xFF000018)},
        {"clInfoText", Pattern(0xFF000017)},
        {"clMenu", Pattern(0xFF000004)},
        {"clMenuBar", Pattern(0xFF00001E)},
        {"clMenuHighlight", Pattern(0xFF00001D)},
        {"clMenuText", Pattern(0xFF000007)},
        {"clNone", Pattern(0x1FFFFFFF)},
        {"clScrollBar", Pattern(0xFF000000)},
        {"cl3DDkShadow", Pattern(0xFF000015)},
        {"cl3DLight", Pattern(0xFF000016)},
        {"clWindow", Pattern(0xFF000005)},
        {"clWindowFrame", Pattern(0xFF000006)},
        {"clWindowText", Pattern(0xFF000008)},
    }};
    return names;
}

ColorValue ColorFromText(std::string_view text) {
    // Compares the whole text, so " clRed" with a blank does not match and goes to the integer
    // reader, which rejects it.
    for (const ColorName& entry : ColorNames()) {
        if (EqualAsciiCaseBlind(entry.name, text)) return entry.value;
    }
    return StrictIntegerFromText(text);
}

std::string ColorToText(ColorValue value) {
    for (const ColorName& entry : ColorNames()) {
        if (entry.value == value) return std::string(entry.name);
    }
    char hex[10];
    // "$" plus eight hex digits plus the terminator fills exactly ten bytes. The unsigned cast
    // prints a negative value as its 32-bit pattern, so -2 becomes "$FFFFFFFE".
    std::snprintf(hex, sizeof hex, "$%08X",
                  static_cast<unsigned>(static_cast<std::uint32_t>(value)));
    return hex;
}

std::string ValueAsWritten(std::string_view value) {
    // The blanks the profile functions trim; none of them is ever the second byte of a
    // double-byte character, and neither is a quote.
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' ||
               c == '\x1A';
    };
    // An empty value stays empty; nothing at its ends can be trimmed.
    if (value.empty()) return {};
    // A pair means the same quote character at both ends of a text of two or more characters, so
    // "''" qualifies but a single quote does not.
    const bool quoted =
        value.size() >= 2 && value.front() == value.back() && (value[0] == '"' || value[0] == '\'');
    if (!quoted && !blank(value.front()) && !blank(value.back())) return std::string(value);
    std::string written;
    written.reserve(value.size() + 2);
    // The reader strips only this outer pair, so a value that was already quoted, such as two
    // quote characters, keeps its own quotes and is written as four.
    written += '"';
    written += value;
    written += '"';
    return written;
}

std::string CommandFromIniText(std::string_view text) {
    std::string command;
    command.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Pairs are taken left to right, so "!!!" gives a quote followed by '!', and a lone '!' is
        // copied unchanged.
        if (text[i] == '!' && i + 1 < text.size() && text[i + 1] == '!') {
            command += '"';
            ++i;
        } else {
            command += text[i];
        }
    }
    return command;
}

std::string CommandToIniText(std::string_view command) {
    std::string text;
    text.reserve(command.size());
    for (const char c : command) {
        // Each quote becomes "!!", and every other character, '!' included, is copied as it is.
        if (c == '"') {
            text += "!!";
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace spacegauge
