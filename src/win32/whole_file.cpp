#include "win32/whole_file.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "win32/file_path_lock.h"
#include "win32/kept_copy.h"
#include "win32/message_wait.h"
#include "win32/new_file_attributes.h"
#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

static_assert(file_attribute::kReadOnly == FILE_ATTRIBUTE_READONLY &&
              file_attribute::kHidden == FILE_ATTRIBUTE_HIDDEN &&
              file_attribute::kSystem == FILE_ATTRIBUTE_SYSTEM &&
              file_attribute::kArchive == FILE_ATTRIBUTE_ARCHIVE &&
              file_attribute::kNotContentIndexed == FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);

// The prefix of a new file on its way to the name.
constexpr wchar_t kTemporaryPrefix[] = L"sgs";

// How long a swap waits for another process's swap of the same file: the read again and one
// rename, or the write in place of a file with several names.
constexpr DWORD kSwapPatience = 3000;
// A reader (the profile functions of another dock drawing) holds the file open for a moment
// without letting it be renamed over or written.
constexpr int kHeldOffTries = 40;
constexpr DWORD kHeldOffPause = 25;

// A file of ours beside the target: deleted when it goes out of scope, unless it has become
// the file itself or must stay for the next save.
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

// `written` counts the bytes that reached the file, also when a later chunk fails.
bool WriteAll(HANDLE file, std::string_view bytes, std::size_t* written = nullptr) {
    while (!bytes.empty()) {
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size(), 1 << 20));
        DWORD done = 0;
        const bool ok = WriteFile(file, bytes.data(), chunk, &done, nullptr);
        if (written) *written += done;
        // A volume that fills up may take part of a chunk; the next write then fails.
        if (!ok || done == 0) return false;
        bytes.remove_prefix(done);
    }
    return true;
}

bool ReadAll(HANDLE file, std::string& bytes) {
    bytes.clear();
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) return false;
        if (read == 0) return true;
        bytes.append(buffer, read);
    }
}

bool SetPosition(HANDLE file, std::size_t position) {
    LARGE_INTEGER at{};
    at.QuadPart = LONGLONG(position);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
}

bool SetSize(HANDLE file, std::size_t size) {
    return SetPosition(file, size) && SetEndOfFile(file);
}

// The new file, whole and flushed, with the old one's creation time.
bool WriteNewFile(const wchar_t* path, std::string_view bytes, const FileContents& was) {
    const ScopedHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || !WriteAll(file.get(), bytes)) return false;
    if (was.exists) SetFileTime(file.get(), &was.created, nullptr, nullptr);
    return FlushFileBuffers(file.get());
}

bool SameFile(const FileContents& a, const FileContents& b) {
    if (a.exists != b.exists) return false;
    return !a.exists || (a.volume == b.volume && a.index == b.index && a.bytes == b.bytes);
}

// A reader (another dock's profile functions) holding the file for a moment without letting
// it be renamed over or written; Wine reports it as access denied.
bool HeldOff(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
}

// The file open to be written in place: read and written through this one handle, with no
// other writer let in until it closes, so that what was checked is what gets written over,
// and what a failed write puts back goes over its own bytes and nobody else's.
ScopedHandle OpenToWriteInPlace(const std::wstring& path) {
    return ScopedHandle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Writes `bytes` over `old`, the file's contents. Room for the new size is taken first, so a
// full disk stops the write before any byte has changed. Should the write stop half-way, the
// old bytes go back where the new ones reached; false then, and `putBack` says whether that
// worked.
bool WriteOver(HANDLE file, std::string_view old, std::string_view bytes, bool& putBack) {
    std::size_t reached = 0;
    const bool written = (bytes.size() <= old.size() || SetSize(file, bytes.size())) &&
                         SetPosition(file, 0) && WriteAll(file, bytes, &reached) &&
                         SetSize(file, bytes.size()) && FlushFileBuffers(file);
    if (written) return true;
    putBack = SetPosition(file, 0) && WriteAll(file, old.substr(0, reached)) &&
              SetSize(file, old.size()) && FlushFileBuffers(file);
    return false;
}

// A write in place of this file that a crash cut short, undone from the copy it kept; a copy
// that does not belong to such a write goes. False when the file holds a cut-short write that
// could not be undone: it is not to be written over, and the copy stays for the next save.
bool UndoWriteCutShort(const std::wstring& path) {
    FileContents now;
    if (!ReadWholeFile(path, now) || !now.exists) return true;
    const std::wstring copyPath = FolderOf(path) + KeptCopyName(now.volume, now.index);
    FileContents kept;
    if (!ReadWholeFile(copyPath, kept) || !kept.exists) return true;
    TemporaryFile copyFile(copyPath);
    const std::optional<KeptCopy> copy = KeptCopyFromBytes(kept.bytes);
    if (!copy || copy->volume != now.volume || copy->index != now.index ||
        !IsCutShortWrite(*copy, now.bytes))
        return true;
    const ScopedHandle file = OpenToWriteInPlace(path);
    std::string current;
    bool putBack = false;
    if (file && ReadAll(file.get(), current) && current == now.bytes &&
        (WriteOver(file.get(), current, copy->before, putBack) || putBack))
        return true;
    copyFile.Keep();
    return false;
}

enum class InPlace { Done, HeldOff, Changed, Failed };

InPlace WriteInPlace(const std::wstring& path, const FileContents& was, std::string_view bytes) {
    const ScopedHandle file = OpenToWriteInPlace(path);
    if (!file) return HeldOff(GetLastError()) ? InPlace::HeldOff : InPlace::Failed;
    std::string current;
    if (!ReadAll(file.get(), current)) return InPlace::Failed;
    if (current != was.bytes) return InPlace::Changed;
    // Made only now that the write is sure to begin, and gone once it has ended either way,
    // unless the file holds a part of it: then the next save undoes it from the copy.
    TemporaryFile copyFile(FolderOf(path) + KeptCopyName(was.volume, was.index));
    const ScopedHandle copy(CreateFileW(copyFile.path(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!copy ||
        !WriteAll(copy.get(),
                  KeptCopyBytes({was.volume, was.index, was.bytes, std::string(bytes)})) ||
        !FlushFileBuffers(copy.get()))
        return InPlace::Failed;
    bool putBack = false;
    if (WriteOver(file.get(), was.bytes, bytes, putBack)) return InPlace::Done;
    if (!putBack) copyFile.Keep();
    return InPlace::Failed;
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
    return ReadAll(file.get(), contents.bytes);
}

bool MakeFileBehindLinkLeadingNowhere(const std::wstring& path) {
    {
        const ScopedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                            nullptr));
        if (file || GetLastError() != ERROR_FILE_NOT_FOUND) return true;
    }
    // Nothing to open, yet the name may be taken by a link: Windows shows the link itself, with
    // its reparse attribute; Wine shows nothing of it, but makes no new file under its name.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    bool link =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A free name gets a file only for as long as this handle is open.
        const ScopedHandle probe(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                             CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        const DWORD error = probe ? ERROR_SUCCESS : GetLastError();
        link = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    }
    if (!link) return true;
    const ScopedHandle made(CreateFileW(path.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return bool(made);
}

void PauseAnsweringSent(DWORD milliseconds) {
    static const ScopedHandle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (never) WaitDispatchingSent(never.get(), milliseconds);
}

FileSwap SwapInWholeFile(const std::wstring& path, const FileContents& was,
                         std::string_view bytes) {
    // Windows refuses to rename over a read-only file; Wine would do it.
    if (was.exists && (was.attributes & FILE_ATTRIBUTE_READONLY)) return FileSwap::Failed;
    const bool inPlace = was.exists && was.links > 1;
    std::optional<TemporaryFile> temporary;
    if (!inPlace) {
        wchar_t name[MAX_PATH];
        // Made in the file's own folder, under a name no other process holds: renaming it
        // there is one step on the same volume.
        if (!GetTempFileNameW(FolderOf(path).c_str(), kTemporaryPrefix, 0, name))
            return FileSwap::Failed;
        temporary.emplace(name);
        if (!WriteNewFile(temporary->path(), bytes, was)) return FileSwap::Failed;
        // A rename gives the name the new file's attributes: it takes the old one's first.
        // Read-only is not among them: a read-only file is not replaced at all.
        if (was.exists) SetFileAttributesW(temporary->path(), NewFileAttributes(was.attributes));
    }

    // The read again and the swap are one step to every other save of the file, so none puts
    // a file it read earlier over one saved meanwhile.
    const FilePathLock swapTurn(L"Spacegauge.swap", path, kSwapPatience);
    if (!swapTurn.held()) return FileSwap::Failed;
    if (!UndoWriteCutShort(path)) return FileSwap::Failed;
    for (int attempt = 1;; ++attempt) {
        // Read again before every try: the pause between tries answers what the dock sends,
        // and a save it makes from there must not be replaced either.
        FileContents now;
        if (!ReadWholeFile(path, now)) return FileSwap::Failed;
        if (!SameFile(was, now)) return FileSwap::Changed;
        if (inPlace) {
            switch (WriteInPlace(path, was, bytes)) {
                case InPlace::Done:
                    return FileSwap::Done;
                case InPlace::Changed:
                    return FileSwap::Changed;
                case InPlace::Failed:
                    return FileSwap::Failed;
                case InPlace::HeldOff:
                    break;
            }
        } else {
            // One rename over the old name: a reader finds the old file or the new one, never
            // none. Without an old file, no replacing: one that appeared is read again.
            const DWORD flags =
                MOVEFILE_WRITE_THROUGH | (was.exists ? MOVEFILE_REPLACE_EXISTING : 0);
            if (MoveFileExW(temporary->path(), path.c_str(), flags)) {
                temporary->Keep();
                return FileSwap::Done;
            }
            const DWORD error = GetLastError();
            if (!was.exists && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
                return FileSwap::Changed;
            if (!was.exists || !HeldOff(error)) return FileSwap::Failed;
        }
        if (attempt >= kHeldOffTries) return FileSwap::Failed;
        PauseAnsweringSent(kHeldOffPause);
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
