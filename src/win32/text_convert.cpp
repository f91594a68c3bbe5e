#include "win32/text_convert.h"

#include <windows.h>

namespace spacegauge {
namespace {

std::wstring ToWide(UINT codePage, std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

std::string FromWide(UINT codePage, std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string narrow(n, '\0');
    WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), narrow.data(), n, nullptr,
                        nullptr);
    return narrow;
}

}  // namespace

std::wstring AnsiToWide(std::string_view text) {
    return ToWide(CP_ACP, text);
}

std::string WideToAnsi(std::wstring_view text) {
    return FromWide(CP_ACP, text);
}

std::wstring ThreadAnsiToWide(std::string_view text) {
    return ToWide(CP_THREAD_ACP, text);
}

std::string WideToThreadAnsi(std::wstring_view text) {
    return FromWide(CP_THREAD_ACP, text);
}

}  // namespace spacegauge
