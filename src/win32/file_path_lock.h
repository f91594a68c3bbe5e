#pragma once
// One file's saves taken in turn across processes (two docks started from the same folder
// share their plug-in's settings file): a named mutex whose name comes from the file itself,
// so every process that saves the file finds the same one, whichever of its names it was
// given: a hard link, a folder or file reached through a symbolic link, a short folder name.
#include <windows.h>

#include <string>

#include "win32/scoped_handles.h"

namespace spacegauge {

class FilePathLock {
  public:
    // Waits for the lock at most `milliseconds`, dispatching the messages other threads send
    // to this thread meanwhile: the host may be waiting for us inside a SendMessage. A holder
    // that ended without releasing it leaves it to us. Whether it was had, held() says.
    FilePathLock(const wchar_t* kind, const std::wstring& path, DWORD milliseconds);
    ~FilePathLock();
    FilePathLock(const FilePathLock&) = delete;
    FilePathLock& operator=(const FilePathLock&) = delete;

    bool held() const { return held_; }

  private:
    ScopedHandle mutex_;
    bool held_ = false;
};

// "Local\<kind>.<16 hex digits>": the digits are a hash of what FileKey gives for `path`.
std::wstring FilePathLockName(const wchar_t* kind, const std::wstring& path);

// The same for every name of one file. A file with several names (a hard link) is known by
// its volume's serial number and its index, which a write in place keeps; any other by the
// full path its name leads to through links, with the folder's long name, in upper case: a
// save renames a new file over it, so its index changes at every save while that path stays.
std::wstring FileKey(const std::wstring& path);

// The file a name leads to through symbolic links, of the file itself or of a folder on its
// way; for a file not there yet, the name in the folder its own folder leads to. `path` itself
// when it is no link or the system cannot tell (Windows XP).
std::wstring FileBehindLinks(const std::wstring& path);

}  // namespace spacegauge
