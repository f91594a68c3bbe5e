#pragma once
// Records what the plug-in hands to ShellExecuteA, by taking the place of that function in
// the plug-in's import table for its lifetime. Each call goes on to the real shell, except a
// file name Wine's shell cannot take: Wine 8's ShellExecuteA crashes the process on a file
// of 997 characters or more (measured for URLs, missing paths and bare names alike; the
// length of the parameters does not matter), where Windows opens URLs of up to 2,083
// characters. Such a call is only recorded. (32-bit Wine 8 overruns its stack from 984
// characters on; these tests run under wine64.)
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace refhost {

struct ShellCall {
    std::string verb, file, parameters;
    int show = 0;
    bool forwarded = false;  // reached the real shell
    INT_PTR result = 0;      // what the real shell answered
};

class ShellCallRecorder {
  public:
    static constexpr std::size_t kLongestFileWineTakes = 996;

    explicit ShellCallRecorder(HMODULE plugin);
    ~ShellCallRecorder();
    ShellCallRecorder(const ShellCallRecorder&) = delete;
    ShellCallRecorder& operator=(const ShellCallRecorder&) = delete;

    bool installed() const { return slot_ != nullptr; }
    std::vector<ShellCall> Calls() const;
    // The plug-in calls the shell on a thread of its own: waits until `count` calls in all have
    // come back from it; false when fewer have after `milliseconds`, a bound that only ends the
    // wait for a call that never comes.
    bool WaitForCalls(std::size_t count, DWORD milliseconds = 30000) const;

  private:
    static HINSTANCE WINAPI Record(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                   LPCSTR folder, INT show);

    void** slot_ = nullptr;
    void* original_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<ShellCall> calls_;
};

}  // namespace refhost
