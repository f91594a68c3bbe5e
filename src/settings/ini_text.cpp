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

template <typename Char>
View<Char> Trimmed(View<Char> text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

template <typename Char>
Char AsciiLower(Char c) {
    return c >= Char('A') && c <= Char('Z') ? Char(c - Char('A') + Char('a')) : c;
}

template <typename Char>
bool SameName(View<Char> a, View<Char> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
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
std::optional<View<Char>> SectionOf(const Line<Char>& line) {
    const View<Char> text = Trimmed(View<Char>(line.content));
    if (text.empty() || text.front() != Char('[')) return std::nullopt;
    const std::size_t close = text.rfind(Char(']'));
    if (close == 0 || close == View<Char>::npos) return std::nullopt;
    return Trimmed(text.substr(1, close - 1));
}

template <typename Char>
bool IsKeyLine(const Line<Char>& line, View<Char> key) {
    const View<Char> content(line.content);
    return SameName(Trimmed(content.substr(0, content.find(Char('=')))), key);
}

template <typename Char>
bool IsBlankLine(const Line<Char>& line) {
    return Trimmed(View<Char>(line.content)).empty();
}

template <typename Char>
class IniLines {
  public:
    explicit IniLines(View<Char> text) : lines_(SplitLines(text)), lineEnd_(NewLineEnd(lines_)) {}

    void Store(View<Char> section, const BasicIniEntry<Char>& entry) {
        const std::size_t header = SectionStart(section);
        std::size_t end = header + 1;
        while (end < lines_.size() && !SectionOf(lines_[end])) ++end;

        Text<Char> content = entry.key + Char('=');
        View<Char> value(entry.value);
        while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
        content += value;

        for (std::size_t i = header + 1; i < end; ++i) {
            if (IsBlankLine(lines_[i]) || !IsKeyLine(lines_[i], View<Char>(entry.key))) continue;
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
            const std::optional<View<Char>> name = SectionOf(lines_[i]);
            if (name && SameName(*name, section)) return i;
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
};

}  // namespace

template <typename Char>
std::basic_string<Char> WithIniEntries(std::basic_string_view<Char> text,
                                       std::basic_string_view<Char> section,
                                       const std::vector<BasicIniEntry<Char>>& entries) {
    IniLines<Char> lines(text);
    for (const BasicIniEntry<Char>& entry : entries) lines.Store(section, entry);
    return lines.Joined();
}

template std::string WithIniEntries(std::string_view, std::string_view,
                                    const std::vector<IniEntry>&);
template std::u16string WithIniEntries(std::u16string_view, std::u16string_view,
                                       const std::vector<BasicIniEntry<char16_t>>&);

}  // namespace spacegauge
