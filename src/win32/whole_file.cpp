#include "win32/whole_file.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "win32/file_path_lock.h"
#include "win32/message_wait.h"
#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

// The prefixes of our files beside the target: a new file on its way to the name, and the
// copy of the new contents kept while a file with several names is written in place.
constexpr wchar_t kTemporaryPrefix[] = L"sgs";
constexpr wchar_t kKeptCopyPrefix[] = L"sgk";

// How long a swap waits for another process's swap of the same file: the read again and one
// rename, or the write in place of a file with several names.
constexpr DWORD kSwapPatience = 3000;
// A reader (the profile functions of another dock drawing) holds the file open for a moment
// without letting it be renamed over.
constexpr int kRenameTries = 40;
constexpr DWORD kRenamePause = 25;

// The temporary file beside the target: deleted when it goes out of scope, unless it has
// become the file itself or is the one whole copy of the new contents.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::wstring path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) {
            SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const wchar_t* path() const { return path_.c_str(); }
    void Keep() { path_.clear(); }

  private:
    std::wstring path_;
};

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash + 1);
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size(), 1 << 20));
        DWORD written = 0;
        // A volume that fills up may take part of a chunk; the next write then fails.
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// The new file, whole and flushed, with the old one's creation time.
bool WriteNewFile(const wchar_t* path, std::string_view bytes, const FileContents& was) {
    const ScopedHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || !WriteAll(file.get(), bytes)) return false;
    if (was.exists) SetFileTime(file.get(), &was.created, nullptr, nullptr);
    return FlushFileBuffers(file.get());
}

// A rename gives the name the new file's attributes: it takes the old one's before.
// Read-only is not among them: a read-only file is not replaced at all.
void TakeAttributes(const wchar_t* path, DWORD attributes) {
    const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_ARCHIVE);
    if (kept & ~FILE_ATTRIBUTE_ARCHIVE) SetFileAttributesW(path, kept);
}

bool SameFile(const FileContents& a, const FileContents& b) {
    if (a.exists != b.exists) return false;
    return !a.exists || (a.volume == b.volume && a.index == b.index && a.bytes == b.bytes);
}

// Pauses between tries, answering what is sent to the thread meanwhile.
void Pause(DWORD milliseconds) {
    static const ScopedHandle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (never) WaitDispatchingSent(never.get(), milliseconds);
}

// A reader (another dock's profile functions) holding the file for a moment without letting
// it be renamed over; Wine reports it as access denied.
bool HeldOff(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
}

// A file with several names keeps them only when written in place. Room for the new size is
// taken first, so a full disk stops the write before any byte has changed.
bool WriteInPlace(const std::wstring& path, std::string_view bytes, const FileContents& was) {
    const ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    const auto setEnd = [&](std::size_t size) {
        LARGE_INTEGER end{};
        end.QuadPart = LONGLONG(size);
        return SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get());
    };
    if (bytes.size() > was.bytes.size() && !setEnd(bytes.size())) {
        setEnd(was.bytes.size());
        return false;
    }
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN)) return false;
    return WriteAll(file.get(), bytes) && setEnd(bytes.size()) && FlushFileBuffers(file.get());
}

// A name GetTempFileNameW gives with our prefix: the prefix, one to four hex digits, ".tmp".
// The search pattern alone would also match through a long file's short name.
bool IsTemporaryName(std::wstring_view name, std::wstring_view prefix) {
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c + 32) : c; };
    const auto same = [&](std::wstring_view a, std::wstring_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [&](wchar_t x, wchar_t y) { return lower(x) == lower(y); });
    };
    if (name.size() < prefix.size() + 5 || name.size() > prefix.size() + 8) return false;
    if (!same(name.substr(0, prefix.size()), prefix) ||
        !same(name.substr(name.size() - 4), L".tmp"))
        return false;
    const std::wstring_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    return std::all_of(digits.begin(), digits.end(), [&](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (lower(c) >= L'a' && lower(c) <= L'f');
    });
}

using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

// Vista and later; XP has no symbolic links to files.
FinalPathFunction FinalPathByHandle() {
    static const auto function = reinterpret_cast<FinalPathFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    return function;
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, FileContents& contents) {
    contents = {};
    const ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return GetLastError() == ERROR_FILE_NOT_FOUND;
    contents.exists = true;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file.get(), &info)) {
        contents.attributes = info.dwFileAttributes;
        contents.created = info.ftCreationTime;
        contents.links = info.nNumberOfLinks;
        contents.volume = info.dwVolumeSerialNumber;
        contents.index = ULONGLONG(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    }
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return false;
        if (read == 0) return true;
        contents.bytes.append(buffer, read);
    }
}

std::wstring FileBehindLinks(const std::wstring& path) {
    const FinalPathFunction finalPath = FinalPathByHandle();
    if (!finalPath) return path;
    const ScopedHandle file(CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return path;
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = finalPath(file.get(), buffer.data(), DWORD(buffer.size()), 0);
        if (n == 0) return path;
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

FileSwap SwapInWholeFile(const std::wstring& path, const FileContents& was,
                         std::string_view bytes) {
    // Windows refuses to rename over a read-only file; Wine would do it.
    if (was.exists && (was.attributes & FILE_ATTRIBUTE_READONLY)) return FileSwap::Failed;
    const bool inPlace = was.exists && was.links > 1;
    wchar_t name[MAX_PATH];
    // Made in the file's own folder, under a name no other process holds: renaming it there
    // is one step on the same volume.
    if (!GetTempFileNameW(FolderOf(path).c_str(), inPlace ? kKeptCopyPrefix : kTemporaryPrefix, 0,
                          name))
        return FileSwap::Failed;
    TemporaryFile temporary(name);
    if (!WriteNewFile(temporary.path(), bytes, was)) return FileSwap::Failed;
    if (was.exists && !inPlace) TakeAttributes(temporary.path(), was.attributes);

    // The read again and the swap are one step to every other save of the file, so none puts
    // a file it read earlier over one saved meanwhile.
    const FilePathLock swapTurn(L"Spacegauge.swap", path, kSwapPatience);
    if (!swapTurn.held()) return FileSwap::Failed;
    for (int attempt = 1;; ++attempt) {
        // Read again before every try: the pause between tries answers what the dock sends,
        // and a save it makes from there must not be replaced either.
        FileContents now;
        if (!ReadWholeFile(path, now)) return FileSwap::Failed;
        if (!SameFile(was, now)) return FileSwap::Changed;
        if (inPlace) {
            if (WriteInPlace(path, bytes, was)) return FileSwap::Done;
            // A write that stopped half-way: the old contents go back. Should even that fail,
            // the name holds a part of the new contents, and their whole copy stays beside it.
            FileContents after;
            if (!ReadWholeFile(path, after) || after.bytes != was.bytes) {
                const bool restored = WriteInPlace(path, was.bytes, after) &&
                                      ReadWholeFile(path, after) && after.bytes == was.bytes;
                if (!restored) temporary.Keep();
            }
            return FileSwap::Failed;
        }
        // One rename over the old name: a reader finds the old file or the new one, never
        // none. Without an old file, no replacing: one that appeared is read again, not lost.
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (was.exists ? MOVEFILE_REPLACE_EXISTING : 0);
        if (MoveFileExW(temporary.path(), path.c_str(), flags)) {
            temporary.Keep();
            return FileSwap::Done;
        }
        const DWORD error = GetLastError();
        if (!was.exists && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
            return FileSwap::Changed;
        if (!was.exists || !HeldOff(error) || attempt >= kRenameTries) return FileSwap::Failed;
        Pause(kRenamePause);
    }
}

void RemoveLeftoverTemporaryFiles(const std::wstring& path) {
    const std::wstring folder = FolderOf(path);
    WIN32_FIND_DATAW entry;
    const ScopedFindHandle search(
        FindFirstFileW((folder + kTemporaryPrefix + L"*.tmp").c_str(), &entry));
    if (!search) return;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!IsTemporaryName(entry.cFileName, kTemporaryPrefix)) continue;
        const std::wstring file = folder + entry.cFileName;
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(file.c_str());
    } while (FindNextFileW(search.get(), &entry));
}

}  // namespace spacegauge
