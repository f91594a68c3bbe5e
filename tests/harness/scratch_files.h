#pragma once
// Files as the save tests look at them: their bytes, whether they are there, what a folder
// holds, and a folder of a test's own.
#include <windows.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "win32/scoped_handles.h"

namespace refhost {

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names in a folder: a save must leave nothing of its own there, on success or failure.
using Names = std::set<std::string>;
inline Names FilesIn(const std::string& folder) {
    Names names;
    WIN32_FIND_DATAA entry;
    const spacegauge::ScopedFindHandle search(FindFirstFileA((folder + "*").c_str(), &entry));
    if (!search) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileA(search.get(), &entry));
    return names;
}

// A folder of the test's own in the temporary folder, emptied and removed afterwards.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& prefix) {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        path_ = std::string(temp) + prefix + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~ScratchFolder() {
        for (const std::string& name : FilesIn(path_)) {
            const std::string file = path_ + name;
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(file.c_str());
        }
        RemoveDirectoryA(path_.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A manual-reset event, set once.
class ScopedEvent {
  public:
    explicit ScopedEvent(const char* name = nullptr)
        : handle_(CreateEventA(nullptr, TRUE, FALSE, name)) {}
    HANDLE get() const { return handle_.get(); }
    void Set() const { SetEvent(handle_.get()); }
    bool WaitFor(DWORD milliseconds) const {
        return WaitForSingleObject(handle_.get(), milliseconds) == WAIT_OBJECT_0;
    }

  private:
    spacegauge::ScopedHandle handle_;
};

}  // namespace refhost
