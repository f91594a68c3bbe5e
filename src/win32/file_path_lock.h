#pragma once
// One file's saves taken in turn across processes (two docks started from the same folder
// share their plug-in's settings file): a named mutex whose name comes from the file's full
// path, case-folded, so every process that saves the file finds the same one.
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

// "Local\<kind>.<16 hex digits>": the digits are a hash of the full path with its folder's
// long name, in upper case.
std::wstring FilePathLockName(const wchar_t* kind, const std::wstring& path);

}  // namespace spacegauge
