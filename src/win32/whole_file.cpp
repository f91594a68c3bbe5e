#include "win32/whole_file.h"

#include <algorithm>
#include <utility>

#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

// The temporary file beside the target: deleted when it goes out of scope, unless it has
// become the file itself (or is the only copy left of the new contents).
class TemporaryFile {
  public:
    explicit TemporaryFile(std::wstring path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) DeleteFileW(path_.c_str());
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

bool WriteFlushed(const wchar_t* path, std::string_view bytes) {
    const ScopedHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && WriteAll(file.get(), bytes) && FlushFileBuffers(file.get());
}

// ReplaceFileW keeps the replaced file's attributes on Windows, but Wine's drops them; set on
// the new file before it takes the name, they hold on both. Read-only is not among them: a
// read-only file is not replaced at all.
void TakeAttributes(const wchar_t* path, DWORD attributes) {
    const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_ARCHIVE);
    if (kept & ~FILE_ATTRIBUTE_ARCHIVE) SetFileAttributesW(path, kept);
}

// ReplaceFileW refuses a read-only file, and one another program holds open without letting
// it be deleted; Wine's then leaves an empty file of its own beside it. Both are found out
// before anything is written.
bool CanBeReplaced(const std::wstring& path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_READONLY) return false;
    const ScopedHandle file(CreateFileW(path.c_str(), DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file || GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, FileContents& contents) {
    contents = {};
    const ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return GetLastError() == ERROR_FILE_NOT_FOUND;
    contents.exists = true;
    contents.attributes = GetFileAttributesW(path.c_str());
    if (contents.attributes == INVALID_FILE_ATTRIBUTES) contents.attributes = 0;
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return false;
        if (read == 0) return true;
        contents.bytes.append(buffer, read);
    }
}

FileSwap SwapInWholeFile(const std::wstring& path, const FileContents& was,
                         std::string_view bytes) {
    if (was.exists && !CanBeReplaced(path, was.attributes)) return FileSwap::Failed;
    wchar_t name[MAX_PATH];
    // Made in the file's own folder, under a name no other process holds: renaming it there
    // is one step on the same volume.
    if (!GetTempFileNameW(FolderOf(path).c_str(), L"sgs", 0, name)) return FileSwap::Failed;
    TemporaryFile temporary(name);
    if (!WriteFlushed(temporary.path(), bytes)) return FileSwap::Failed;

    if (!was.exists) {
        // No replacing: a file that appeared meanwhile is read again rather than lost.
        if (MoveFileExW(temporary.path(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
            temporary.Keep();
            return FileSwap::Done;
        }
        const DWORD error = GetLastError();
        return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? FileSwap::Changed
                                                                           : FileSwap::Failed;
    }
    TakeAttributes(temporary.path(), was.attributes);
    // Where the system cannot carry the security or streams over (some shares), the save still
    // goes ahead.
    if (ReplaceFileW(path.c_str(), temporary.path(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
        temporary.Keep();
        return FileSwap::Done;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return FileSwap::Changed;
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file has already left its name and the new one could not take it: the new
        // contents, complete, are all there is. Put them in place, or leave them be.
        if (MoveFileExW(temporary.path(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
            temporary.Keep();
            return FileSwap::Done;
        }
        temporary.Keep();
    }
    return FileSwap::Failed;
}

}  // namespace spacegauge
