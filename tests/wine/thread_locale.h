#pragma once
// A host thread in a locale whose ANSI code page is not the system's: the tests that prove
// texts go through the thread's code page, not the system's, run in one.
#include <windows.h>

#include <string>

class ThreadLocaleScope {
  public:
    explicit ThreadLocaleScope(LCID locale) : previous_(GetThreadLocale()) {
        SetThreadLocale(locale);
    }
    ~ThreadLocaleScope() { SetThreadLocale(previous_); }
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

  private:
    LCID previous_;
};

inline UINT ThreadCodePage() {
    CPINFOEXW info{};
    GetCPInfoExW(CP_THREAD_ACP, 0, &info);
    return info.CodePage;
}

// Russian (1251) unless that is the system's code page, then Greek (1253); with a name that
// only the chosen one can hold.
struct ForeignLocale {
    LCID locale;
    const wchar_t* name;
};

inline ForeignLocale LocaleUnlikeTheSystems() {
    if (GetACP() == 1251)
        return {MAKELCID(0x0408, SORT_DEFAULT), L"\x03B5\x03B9\x03BA\x03CC\x03BD\x03B1"};
    return {MAKELCID(0x0419, SORT_DEFAULT), L"\x0437\x043D\x0430\x0447\x043E\x043A"};
}

inline std::string InThreadCodePage(const std::wstring& text) {
    std::string bytes(text.size() * 2, '\0');
    bytes.resize(WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), int(text.size()), bytes.data(),
                                     int(bytes.size()), nullptr, nullptr));
    return bytes;
}

inline std::string InSystemCodePage(const std::wstring& text) {
    std::string bytes(text.size() * 2, '\0');
    bytes.resize(WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), bytes.data(),
                                     int(bytes.size()), nullptr, nullptr));
    return bytes;
}

// A few characters past ASCII that the system's code page holds, and that the thread's code
// page of LocaleUnlikeTheSystems reads as others: "Gr" and the bytes 0xFC 0xDF 0xE9 0xF8.
inline std::wstring SystemTextThreadWouldMisread() {
    const char bytes[] = "Gr\xFC\xDF\xE9\xF8";
    wchar_t wide[16] = {};
    MultiByteToWideChar(CP_ACP, 0, bytes, -1, wide, 16);
    return wide;
}
