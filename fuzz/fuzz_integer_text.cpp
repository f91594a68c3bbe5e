// Strict, lenient and INI integer texts against an independent reference parser.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "settings/text_forms.h"
#include "win32/exception.h"

namespace {

using spacegauge::ParseIntegerText;

// Aborting makes the fuzzer keep the input and report the property that broke.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// This expects IsHex(c) to hold; anything reaching the last line is treated as 'A' to 'F'.
std::uint64_t HexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint64_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint64_t>(c - 'a' + 10);
    return static_cast<std::uint64_t>(c - 'A' + 10);
}

// Written from the rule, not from the parser: leading zeros are stripped first and the rest
// is judged by its length, then evaluated in 64 bits.
std::optional<std::int32_t> Reference(std::string_view s) {
    // Only spaces are skipped, not tabs. Trailing spaces are not stripped, so the digit loop
    // rejects them.
    std::size_t i = s.find_first_not_of(' ');
    if (i == std::string_view::npos) return std::nullopt;
    s.remove_prefix(i);
    bool negative = false;
    // At most one sign is allowed, and it must come before any prefix: "-0x10" is accepted,
    // "0x-10" is not.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    bool hex = false;
    if (s.starts_with("0x") || s.starts_with("0X")) {
        hex = true;
        s.remove_prefix(2);
    } else if (s.starts_with("$") || s.starts_with("x") || s.starts_with("X")) {
        hex = true;
        s.remove_prefix(1);
    }
    // A sign or prefix with nothing after it, such as "-" or "$", is rejected.
    if (s.empty()) return std::nullopt;
    for (const char c : s) {
        if (hex ? !IsHex(c) : !(c >= '0' && c <= '9')) return std::nullopt;
    }
    // Text that is all zeros leaves digits empty and the magnitude 0, so "0000" and "$000" both
    // give 0.
    const std::size_t firstSignificant = s.find_first_not_of('0');
    const std::string_view digits = firstSignificant == std::string_view::npos
                                        ? std::string_view{}
                                        : s.substr(firstSignificant);
    std::uint64_t magnitude = 0;
    if (hex) {
        // The length check counts only significant digits, so "$000000001" is accepted and
        // "$100000000" is not. Negation then wraps in 32 bits: "-$1" gives 0xFFFFFFFF, which is
        // -1, and "$80000000" gives INT32_MIN.
        if (digits.size() > 8) return std::nullopt;
        for (const char c : digits) magnitude = magnitude * 16 + HexValue(c);
        const auto pattern = static_cast<std::uint32_t>(magnitude);
        return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    }
    // Eleven or more significant digits are rejected before the loop, so 64 bits cannot overflow.
    // The bound admits -2147483648 but not +2147483648.
    if (digits.size() > 10) return std::nullopt;
    for (const char c : digits) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
    const std::int64_t value =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(value);
}

// The text is accepted as an optional '-' and at least one digit, with no leading zero except a
// lone "0"; "-0" is refused.
bool IsCanonicalDecimal(const std::string& text) {
    std::string_view digits = text;
    if (digits.starts_with('-')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    if (text == "-0") return false;
    return digits == "0" || digits[0] != '0';
}

void CheckDecimalRoundTrip(std::int32_t value) {
    const std::string text = spacegauge::DecimalText(value);
    Check(IsCanonicalDecimal(text), "DecimalText is '-'?digits without leading zeros");
    // Each value written must parse back through ParseIntegerText itself, not merely the
    // reference.
    Check(ParseIntegerText(text) == value, "DecimalText parses back to its value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> parsed = ParseIntegerText(text);
    Check(parsed == Reference(text), "ParseIntegerText agrees with the reference parser");

    if (parsed) CheckDecimalRoundTrip(*parsed);
    // The first four bytes reinterpreted give any int32, so the whole range, INT32_MIN included,
    // gets written and parsed.
    if (size >= 4) {
        std::uint32_t bits;
        std::memcpy(&bits, data, 4);
        CheckDecimalRoundTrip(static_cast<std::int32_t>(bits));
    }

    bool threw = false;
    try {
        // Success is only correct if parsing also succeeded with the same value.
        const std::int32_t strict = spacegauge::StrictIntegerFromText(text);
        Check(parsed && strict == *parsed, "StrictIntegerFromText returns the parsed value");
    } catch (const spacegauge::Exception& error) {
        threw = true;
        const std::string expected = "'" + std::string(text) + "' is not a valid integer value";
        // what() ends at the first NUL, as the message box does.
        Check(std::string_view(error.what()) == std::string_view(expected.c_str()),
              "the error names the offending text");
    }
    // Together with the check above, this makes throwing and failed parsing coincide in both
    // directions.
    Check(threw == !parsed, "StrictIntegerFromText throws exactly when parsing fails");

    // Two distinct fallbacks tell "returned the fallback" apart from "parsed the same value".
    constexpr std::int32_t kFallbackA = 0x5A5A5A5A;
    // A negative fallback also catches an implementation that mishandles the sign of the default.
    constexpr std::int32_t kFallbackB = -7;
    const std::int32_t lenientA = spacegauge::LenientIntegerFromText(text, kFallbackA);
    const std::int32_t lenientB = spacegauge::LenientIntegerFromText(text, kFallbackB);
    Check(lenientA == parsed.value_or(kFallbackA), "lenient: the value or fallback A");
    Check(lenientB == parsed.value_or(kFallbackB), "lenient: the value or fallback B");

    // Strict syntax already accepts "0x", so rewriting it to "$" never changes the outcome.
    Check(spacegauge::IniIntegerFromText(text, kFallbackA) == lenientA, "INI form, fallback A");
    // The INI form must match the lenient result for both fallbacks, so a fallback is returned
    // exactly when plain parsing fails.
    Check(spacegauge::IniIntegerFromText(text, kFallbackB) == lenientB, "INI form, fallback B");
    return 0;
}
