// The layout of a save on any text: the keys read back as stored, every line outside the
// section and every other line in it stays, a second save changes nothing, and UTF-16 text is
// laid out as 8-bit text is. The reader here is an independent one of the profile functions'
// rules. Input: a byte choosing the section, a byte choosing the entries, then the file text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_text.h"

namespace {

using spacegauge::IniEntry;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1A;
}

std::string Trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && Blank(s[a])) ++a;
    while (b > a && Blank(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

struct Line {
    std::string content, end;
    std::optional<std::string> section;  // the name, when the line opens a section
    std::string key;                     // when it is a key's line
    bool inTarget = false;
};

std::vector<Line> Parse(std::string_view text, std::string_view target) {
    std::vector<Line> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        Line line;
        while (i < text.size() && text[i] != '\r' && text[i] != '\n') line.content += text[i++];
        if (i < text.size()) {
            const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            line.end = text.substr(i, crlf ? 2 : 1);
            i += line.end.size();
        }
        lines.push_back(line);
    }
    bool seenTarget = false, inTarget = false;
    for (Line& line : lines) {
        const std::string trimmed = Trim(line.content);
        const std::size_t close = trimmed.rfind(']');
        if (!trimmed.empty() && trimmed[0] == '[' && close != std::string::npos && close > 0) {
            line.section = Trim(std::string_view(trimmed).substr(1, close - 1));
            inTarget = !seenTarget && SameName(*line.section, target);
            seenTarget = seenTarget || inTarget;
            line.inTarget = inTarget;
            continue;
        }
        line.inTarget = inTarget;
        if (!trimmed.empty()) line.key = Trim(trimmed.substr(0, trimmed.find('=')));
    }
    return lines;
}

// What the profile functions read for the key: the value of its first line in the first
// section of the name, blanks around it left out.
std::optional<std::string> Read(std::string_view text, std::string_view section,
                                std::string_view key) {
    for (const Line& line : Parse(text, section)) {
        if (!line.inTarget || line.section || !SameName(line.key, key)) continue;
        const std::size_t equals = line.content.find('=');
        return equals == std::string::npos ? "" : Trim(line.content.substr(equals + 1));
    }
    return std::nullopt;
}

bool IsOneOf(const std::string& key, const std::vector<IniEntry>& entries) {
    for (const IniEntry& entry : entries)
        if (SameName(key, entry.key)) return true;
    return false;
}

// The contents of the lines outside the section, or inside it and not a line of the keys.
std::vector<std::string> Kept(std::string_view text, std::string_view section,
                              const std::vector<IniEntry>& entries, bool inside) {
    std::vector<std::string> kept;
    for (const Line& line : Parse(text, section)) {
        if (line.inTarget != inside) continue;
        if (inside && (line.section || IsOneOf(line.key, entries))) continue;
        kept.push_back(line.content + "|" + line.end);
    }
    return kept;
}

std::u16string Widened(std::string_view text) {
    std::u16string wide;
    for (const char c : text) wide += char16_t(static_cast<unsigned char>(c));
    return wide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const char* const sections[] = {"S", "s", "Spacegauge1", "T"};
    const char* const keys[] = {"a", "A", "LabelText", "b", "x"};
    const char* const values[] = {"1", " two", "\tthree four", "", "=5"};
    const std::string section = sections[data[0] % 4];
    std::vector<IniEntry> entries;
    for (int i = 0; i < 1 + data[1] % 4; ++i)
        entries.push_back({keys[(data[1] / 4 + i * 3) % 5], values[(data[1] / 8 + i) % 5]});
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    const std::string saved = spacegauge::WithIniEntries<char>(text, section, entries);
    for (const IniEntry& entry : entries) {
        std::string last;
        for (const IniEntry& e : entries)
            if (SameName(e.key, entry.key)) last = e.value;
        Check(Read(saved, section, entry.key) == Trim(last), "a key reads back as last stored");
    }
    Check(spacegauge::WithIniEntries<char>(saved, section, entries) == saved,
          "a second save of the same keys changes nothing");

    // Every other line stays; the last line may gain the line end it lacked.
    for (const bool inside : {false, true}) {
        const std::vector<std::string> before = Kept(text, section, entries, inside);
        const std::vector<std::string> after = Kept(saved, section, entries, inside);
        Check(before.size() == after.size(), "no other line is lost or added");
        for (std::size_t i = 0; i < before.size(); ++i) {
            const bool gainedEnd = before[i].ends_with("|") && after[i].starts_with(before[i]);
            Check(before[i] == after[i] || gainedEnd, "every other line stays as it was");
        }
    }

    Check(spacegauge::WithIniEntries<char16_t>(
              Widened(text), Widened(section),
              [&] {
                  std::vector<spacegauge::BasicIniEntry<char16_t>> wide;
                  for (const IniEntry& entry : entries)
                      wide.push_back({Widened(entry.key), Widened(entry.value)});
                  return wide;
              }()) == Widened(saved),
          "UTF-16 text is laid out as 8-bit text is");
    return 0;
}
