// Colour texts: reading either yields a value or throws the one error type, and every value
// written reads back unchanged.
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

using spacegauge::ColorValue;

// Aborting turns any failed property into a crash that the fuzzer records, with the property's
// wording printed first.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

// Only 'A' to 'Z' are folded, so any other byte, including those above 0x7F, must match exactly.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// This returns the value of the first table entry whose name equals the text ignoring ASCII case,
// or nullopt when no name matches.
std::optional<ColorValue> NamedValue(std::string_view text) {
    for (const auto& entry : spacegauge::ColorNames()) {
        if (SameIgnoringAsciiCase(entry.name, text)) return entry.value;
    }
    return std::nullopt;
}

// The text must be '$' plus exactly eight uppercase hex digits, so "$00FF00FF" passes and
// "$00ff00ff" or "$FF" fail.
bool IsHexForm(const std::string& text) {
    return text.size() == 9 && text[0] == '$' &&
           text.find_first_not_of("0123456789ABCDEF", 1) == std::string::npos;
}

// A thrown error becomes nullopt, but only after its message is checked to quote the input.
std::optional<ColorValue> ReadColor(std::string_view text) {
    try {
        return spacegauge::ColorFromText(text);
    } catch (const spacegauge::Exception& error) {
        const std::string expected = "'" + std::string(text) + "' is not a valid integer value";
        // what() ends at the first NUL, as the message box does.
        Check(std::string_view(error.what()) == std::string_view(expected.c_str()),
              "the error names the offending text");
        return std::nullopt;
    }
}

void CheckWrittenFormReadsBack(ColorValue value) {
    const std::string text = spacegauge::ColorToText(value);
    const std::optional<ColorValue> named = NamedValue(text);
    // A name must map back to the very value written; with no name, the text must be the '$' form.
    Check(named ? *named == value : IsHexForm(text), "written as its name or as $XXXXXXXX");
    // An unnamed form is only allowed when no entry in the table holds that value.
    if (!named) {
        for (const auto& entry : spacegauge::ColorNames()) {
            Check(entry.value != value, "a value that has a name is written as that name");
        }
    }
    // Reading back goes through ReadColor, so a throw here yields nullopt and fails the
    // comparison.
    Check(ReadColor(text) == value, "ColorFromText(ColorToText(v)) == v");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes are taken as they are, so they may hold NULs and have no terminator.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<ColorValue> read = ReadColor(text);
    const std::optional<ColorValue> named = NamedValue(text);
    const std::optional<std::int32_t> integer = spacegauge::ParseIntegerText(text);
    // A name takes precedence; any other text must agree with the plain integer parser, including
    // failing exactly when it fails.
    if (named) {
        Check(read == named, "a colour name gives its value");
        // Values are unique in the table, so a name is written back as itself.
        Check(SameIgnoringAsciiCase(spacegauge::ColorToText(*named), text),
              "a colour name is written back as the same name");
    } else {
        Check(read == integer, "otherwise the strict integer, or an error exactly when invalid");
    }
    // Every value that was read also has to survive writing and reading again.
    if (read) CheckWrittenFormReadsBack(*read);

    // The first four bytes, in host byte order, give an arbitrary value that the text itself may
    // never spell.
    if (size >= 4) {
        std::uint32_t bits;
        std::memcpy(&bits, data, 4);
        CheckWrittenFormReadsBack(static_cast<ColorValue>(bits));
    }
    if (size >= 1) {
        const auto& names = spacegauge::ColorNames();
        // The first byte picks a table entry, so named values are exercised; were the table 16
        // long, byte 200 would pick entry 8.
        CheckWrittenFormReadsBack(names[data[0] % names.size()].value);
    }
    return 0;
}
