#include "win32/text_convert.h"

namespace spacegauge {

// The thread's code page rather than the system's: a host may run its thread in a locale of its
// own, and the settings file was written in that one.
constexpr UINT kCodePage = CP_THREAD_ACP;

namespace {

std::wstring ToWide(UINT codePage, std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

}  // namespace

std::wstring AnsiToWide(std::string_view text) {
    return ToWide(kCodePage, text);
}

std::wstring SystemAnsiToWide(std::string_view text) {
    return ToWide(CP_ACP, text);
}

std::string WideToAnsi(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(kCodePage, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string ansi(n, '\0');
    WideCharToMultiByte(kCodePage, 0, text.data(), int(text.size()), ansi.data(), n, nullptr,
                        nullptr);
    return ansi;
}

}  // namespace spacegauge
