/*
 * Turns any name of a file into one key, and that key into a session-wide mutex name, then holds
 * that mutex for a FilePathLock's lifetime. FilePathLockName hashes FileKey. FileKey identifies a
 * multi-linked file by its volume serial and file index. It identifies any other file by its path
 * after FileBehindLinks, FullPath and WithLongFolderName, folded to upper case. The constructor
 * opens or creates the mutex and waits for it, and the destructor releases it only if the wait got
 * it.
 */
#include "win32/file_path_lock.h"

#include <cstdint>
#include <cwchar>
#include <optional>
#include <vector>

#include "win32/message_wait.h"

namespace spacegauge {
namespace {

// GetFullPathNameW returns the length without the terminator when the buffer fits, and the size it
// needs with the terminator when not, so n < size means done; on failure the path is kept as
// given.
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
    // Only the folder is lengthened, because GetLongPathNameW fails on a path that does not exist,
    // and the file may not exist before its first save; any failure keeps the path unchanged.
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

using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

// Vista and later; XP has no symbolic links to files.
FinalPathFunction FinalPathByHandle() {
    static const auto function = reinterpret_cast<FinalPathFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    return function;
}

// Backup semantics let this open a folder as well as a file, and sharing every mode keeps the open
// from clashing with a writer.
ScopedHandle OpenForAttributes(const std::wstring& path) {
    return ScopedHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The path an existing file or folder is reached at through every link on its way.
std::optional<std::wstring> FinalPath(const std::wstring& path) {
    const FinalPathFunction finalPath = FinalPathByHandle();
    if (!finalPath) return std::nullopt;
    const ScopedHandle file = OpenForAttributes(path);
    if (!file) return std::nullopt;
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // Flags 0 ask for the normalized name with a drive letter; a buffer that is too small gets
        // back the size it needs.
        const DWORD n = finalPath(file.get(), buffer.data(), DWORD(buffer.size()), 0);
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) break;
        buffer.resize(n + 1);
    }
    std::wstring final(buffer.data());
    // "\\?\C:\..." and "\\?\UNC\server\..." as the names the other functions take.
    if (final.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + final.substr(8);
    if (final.starts_with(L"\\\\?\\") && final.size() > 6 && final[5] == L':')
        return final.substr(4);
    return final;
}

// Fills from the right, so Hex(0x2A, 4) gives "002A"; bits beyond `digits` are dropped.
std::wstring Hex(std::uint64_t value, int digits) {
    std::wstring text(digits, L'0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = L"0123456789ABCDEF"[value & 0xF];
    return text;
}

}  // namespace

std::wstring FileBehindLinks(const std::wstring& path) {
    if (const std::optional<std::wstring> final = FinalPath(path)) return *final;
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return path;
    // "C:\settings.ini" lies in "C:\", not in "C:" (the drive's current folder).
    const bool root = slash == 2 && path[1] == L':';
    // When the file itself cannot be resolved (not there yet, or no GetFinalPathNameByHandleW),
    // its folder is resolved instead and the last name is appended to it.
    const std::optional<std::wstring> folder = FinalPath(path.substr(0, root ? 3 : slash));
    if (!folder) return path;
    // A resolved drive root such as "C:\" already ends in a separator.
    const bool separated = !folder->empty() && folder->back() == L'\\';
    return *folder + (separated ? L"" : L"\\") + path.substr(slash + 1);
}

std::wstring FileKey(const std::wstring& path) {
    {
        const ScopedHandle file = OpenForAttributes(path);
        BY_HANDLE_FILE_INFORMATION info{};
        // Only a file with more than one link is keyed by identity; a file with one name goes on
        // to the path branch even when it exists.
        if (file && GetFileInformationByHandle(file.get(), &info) && info.nNumberOfLinks > 1)
            return L"file " + Hex(info.dwVolumeSerialNumber, 8) +
                   Hex(std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow, 16);
    }
    // Links are followed before the path is made full and its case folded, so ".\one.ini", forward
    // slashes and a different case all reach the same key.
    std::wstring folded = WithLongFolderName(FullPath(FileBehindLinks(path)));
    if (!folded.empty()) CharUpperBuffW(folded.data(), DWORD(folded.size()));
    return folded;
}

std::wstring FilePathLockName(const wchar_t* kind, const std::wstring& path) {
    // FNV-1a over each UTF-16 unit, taken as its low byte and then its high byte.
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const wchar_t c : FileKey(path)) {
        hash = (hash ^ std::uint64_t(c & 0xFF)) * 1099511628211ull;
        hash = (hash ^ std::uint64_t(c >> 8)) * 1099511628211ull;
    }
    return std::wstring(L"Local\\") + kind + L"." + Hex(hash, 16);
}

FilePathLock::FilePathLock(const wchar_t* kind, const std::wstring& path, DWORD milliseconds)
    : mutex_(CreateMutexW(nullptr, FALSE, FilePathLockName(kind, path).c_str())) {
    if (!mutex_) return;
    const WaitEnd end = WaitDispatchingSent(mutex_.get(), milliseconds);
    // An abandoned mutex is still handed to this thread, so that case counts as held.
    held_ = end == WaitEnd::Signalled || end == WaitEnd::Abandoned;
}

FilePathLock::~FilePathLock() {
    // ReleaseMutex works only for the owning thread, so the lock must be destroyed on the thread
    // that constructed it.
    if (held_) ReleaseMutex(mutex_.get());
}

}  // namespace spacegauge
