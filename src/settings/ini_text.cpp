#include "settings/ini_text.h"

#include <cstddef>
#include <optional>

namespace spacegauge {
namespace {

template <typename Char>
using Text = std::basic_string<Char>;
template <typename Char>
using View = std::basic_string_view<Char>;

template <typename Char>
struct Line {
    Text<Char> content;
    Text<Char> end;  // CR LF, LF, CR, or nothing for a last line without one
};

// Ctrl-Z is a blank too: old editors ended a file with it.
template <typename Char>
bool IsBlank(Char c) {
    return c == Char(' ') || c == Char('\t') || c == Char('\r') || c == Char('\n') ||
           c == Char('\v') || c == Char('\f') || c == Char(0x1A);
}

// The length of the character at `at`: a lead byte and the byte after it are one.
template <typename Char>
std::size_t CharLength(View<Char> text, std::size_t at, const LeadBytes& lead) {
    if constexpr (sizeof(Char) == 1) {
        if (lead[static_cast<unsigned char>(text[at])] && at + 1 < text.size()) return 2;
    }
    return 1;
}

// The position of the first character `c` (of the last when `last`), or npos.
template <typename Char>
std::size_t FindChar(View<Char> text, Char c, bool last, const LeadBytes& lead) {
    std::size_t found = View<Char>::npos;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i, lead)) {
        if (text[i] != c) continue;
        found = i;
        if (!last) break;
    }
    return found;
}

// A blank is one byte below 0x80, so it is never a lead byte; the end is found walking
// forward, where a trail byte cannot pass for a blank.
template <typename Char>
View<Char> Trimmed(View<Char> text, const LeadBytes& lead) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharLength(text, i, lead);
        if (length > 1 || !IsBlank(text[i])) end = i + length;
        i += length;
    }
    return text.substr(0, end);
}

template <typename Char>
Char AsciiLower(Char c) {
    return c >= Char('A') && c <= Char('Z') ? Char(c - Char('A') + Char('a')) : c;
}

// Only single-byte ASCII letters fold; the second byte of a double-byte character compares
// as it is.
template <typename Char>
bool SameName(View<Char> a, View<Char> b, const LeadBytes& lead) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t length = CharLength(a, i, lead);
        if (length > 1) {
            if (a.substr(i, length) != b.substr(i, length)) return false;
        } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
        i += length;
    }
    return true;
}

template <typename Char>
std::vector<Line<Char>> SplitLines(View<Char> text) {
    std::vector<Line<Char>> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != Char('\r') && text[end] != Char('\n')) ++end;
        std::size_t next = end;
        if (next < text.size()) {
            const bool crlf =
                text[next] == Char('\r') && next + 1 < text.size() && text[next + 1] == Char('\n');
            next += crlf ? 2 : 1;
        }
        lines.push_back({Text<Char>(text.substr(start, end - start)),
                         Text<Char>(text.substr(end, next - end))});
        start = next;
    }
    return lines;
}

// A lone CR is not taken up: before an empty line that ends in LF it would make one line
// break of two.
template <typename Char>
Text<Char> NewLineEnd(const std::vector<Line<Char>>& lines) {
    if (!lines.empty() && lines.front().end == Text<Char>(1, Char('\n'))) return lines.front().end;
    return {Char('\r'), Char('\n')};
}

template <typename Char>
std::optional<View<Char>> SectionOf(const Line<Char>& line, const LeadBytes& lead) {
    const View<Char> text = Trimmed(View<Char>(line.content), lead);
    if (text.empty() || text.front() != Char('[')) return std::nullopt;
    const std::size_t close = FindChar(text, Char(']'), true, lead);
    if (close == 0 || close == View<Char>::npos) return std::nullopt;
    return Trimmed(text.substr(1, close - 1), lead);
}

template <typename Char>
bool IsKeyLine(const Line<Char>& line, View<Char> key, const LeadBytes& lead) {
    const View<Char> content(line.content);
    return SameName(Trimmed(content.substr(0, FindChar(content, Char('='), false, lead)), lead),
                    key, lead);
}

template <typename Char>
bool IsBlankLine(const Line<Char>& line) {
    // Blanks are single bytes, and a line of nothing else has no character to walk.
    for (const Char c : line.content)
        if (!IsBlank(c)) return false;
    return true;
}

template <typename Char>
class IniLines {
  public:
    IniLines(View<Char> text, const LeadBytes& lead)
        : lines_(SplitLines(text)), lineEnd_(NewLineEnd(lines_)), lead_(lead) {}

    void Store(View<Char> section, const BasicIniEntry<Char>& entry) {
        const std::size_t header = SectionStart(section);
        std::size_t end = header + 1;
        while (end < lines_.size() && !SectionOf(lines_[end], lead_)) ++end;

        Text<Char> content = entry.key + Char('=');
        View<Char> value(entry.value);
        while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
        content += value;

        for (std::size_t i = header + 1; i < end; ++i) {
            if (IsBlankLine(lines_[i]) || !IsKeyLine(lines_[i], View<Char>(entry.key), lead_))
                continue;
            lines_[i].content = std::move(content);
            if (lines_[i].end.empty()) lines_[i].end = lineEnd_;
            return;
        }
        std::size_t after = end;
        while (after > header + 1 && IsBlankLine(lines_[after - 1])) --after;
        Insert(after, std::move(content));
    }

    Text<Char> Joined() const {
        Text<Char> text;
        for (const Line<Char>& line : lines_) text += line.content + line.end;
        return text;
    }

  private:
    // The index of the section's header line, made at the end when there is none.
    std::size_t SectionStart(View<Char> section) {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::optional<View<Char>> name = SectionOf(lines_[i], lead_);
            if (name && SameName(*name, section, lead_)) return i;
        }
        Text<Char> header(1, Char('['));
        header += section;
        header += Char(']');
        Insert(lines_.size(), std::move(header));
        return lines_.size() - 1;
    }

    void Insert(std::size_t at, Text<Char> content) {
        if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = lineEnd_;
        lines_.insert(lines_.begin() + std::ptrdiff_t(at),
                      Line<Char>{std::move(content), lineEnd_});
    }

    std::vector<Line<Char>> lines_;
    Text<Char> lineEnd_;
    const LeadBytes& lead_;
};

}  // namespace

template <typename Char>
std::basic_string<Char> WithIniEntries(std::basic_string_view<Char> text,
                                       std::basic_string_view<Char> section,
                                       const std::vector<BasicIniEntry<Char>>& entries,
                                       const LeadBytes& leadBytes) {
    IniLines<Char> lines(text, leadBytes);
    for (const BasicIniEntry<Char>& entry : entries) lines.Store(section, entry);
    return lines.Joined();
}

template std::string WithIniEntries(std::string_view, std::string_view,
                                    const std::vector<IniEntry>&, const LeadBytes&);
template std::u16string WithIniEntries(std::u16string_view, std::u16string_view,
                                       const std::vector<BasicIniEntry<char16_t>>&,
                                       const LeadBytes&);

}  // namespace spacegauge
