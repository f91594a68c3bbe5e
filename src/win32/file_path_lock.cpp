#include "win32/file_path_lock.h"

#include <cstdint>
#include <vector>

#include "win32/message_wait.h"

namespace spacegauge {
namespace {

std::wstring FullPath(const std::wstring& path) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetFullPathNameW(path.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
        if (n == 0) return path;
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(n);
    }
}

// A folder named by its short name ("PROGRA~1") is the same folder under its long one.
std::wstring WithLongFolderName(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return path;
    const std::wstring folder = path.substr(0, slash);
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetLongPathNameW(folder.c_str(), buffer.data(), DWORD(buffer.size()));
        if (n == 0) return path;
        if (n < buffer.size()) return std::wstring(buffer.data(), n) + path.substr(slash);
        buffer.resize(n);
    }
}

}  // namespace

std::wstring FilePathLockName(const wchar_t* kind, const std::wstring& path) {
    std::wstring folded = WithLongFolderName(FullPath(path));
    if (!folded.empty()) CharUpperBuffW(folded.data(), DWORD(folded.size()));
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const wchar_t c : folded) {
        hash = (hash ^ std::uint64_t(c & 0xFF)) * 1099511628211ull;
        hash = (hash ^ std::uint64_t(c >> 8)) * 1099511628211ull;
    }
    wchar_t digits[17];
    for (int i = 15; i >= 0; --i, hash >>= 4) digits[i] = L"0123456789ABCDEF"[hash & 0xF];
    digits[16] = L'\0';
    return std::wstring(L"Local\\") + kind + L"." + digits;
}

FilePathLock::FilePathLock(const wchar_t* kind, const std::wstring& path, DWORD milliseconds)
    : mutex_(CreateMutexW(nullptr, FALSE, FilePathLockName(kind, path).c_str())) {
    if (!mutex_) return;
    const WaitEnd end = WaitDispatchingSent(mutex_.get(), milliseconds);
    held_ = end == WaitEnd::Signalled || end == WaitEnd::Abandoned;
}

FilePathLock::~FilePathLock() {
    if (held_) ReleaseMutex(mutex_.get());
}

}  // namespace spacegauge
