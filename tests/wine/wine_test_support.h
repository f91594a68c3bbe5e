#pragma once
// The fixture of the Windows-side tests: a reference host in this process, a watcher that
// answers message boxes, and the plug-in folder beside this executable with a fresh
// settings file for every test.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "host_harness.h"
#include "msgbox_watcher.h"
#include "win32/scoped_handles.h"

namespace refhost {

class PluginTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    ReferenceHost& host() { return *host_; }
    MessageBoxWatcher& boxes() { return *boxes_; }

    // Initialises the plug-in and creates instance `id`, answering `index` for it.
    void InitAndCreate(InstanceId id = 1, std::int32_t index = 1, HostRect rect = {0, 0, 128, 128});

    // The drives of this test are volumes of its own making: the plug-in loaded next takes
    // them as prompt however long they take on a busy machine. Until the test ends.
    static void TrustTestVolumes();

    static std::string PluginFolderA();  // 8-bit, with trailing backslash
    static std::string SettingsPath();
    static std::string DefaultIconPath();
    static void WriteFile(const std::string& path, const std::string& content);
    static std::string ReadFile(const std::string& path);
    static bool FileExists(const std::string& path);
    // Pumps the host's messages until `done` holds; false when it still does not after
    // `milliseconds`, a bound that only ends the wait for something that never comes.
    bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds = 30000);
    void WriteSettings(const std::string& content) { WriteFile(SettingsPath(), content); }
    // Keeps changing instance `id`'s label (section 1, Update=1, no command) and drawing it
    // until its refresh thread has a redraw request in flight (answered synchronously, or
    // waiting for the dock's redraw lock): it compares with its own previous text, so one
    // change may come too early for it to see.
    bool ProvokeRequestInFlight(InstanceId id);
    std::string ReadSettings() const { return ReadFile(SettingsPath()); }

  private:
    std::unique_ptr<GdiplusSession> gdiplus_;
    std::unique_ptr<MessageBoxWatcher> boxes_;
    std::unique_ptr<ReferenceHost> host_;
};

// Presses a button of a dialog (by default the settings dialog) once it shows; false when it
// never came. It looks until the dialog shows or Finish is called, for half a minute at most.
class DialogPresser {
  public:
    explicit DialogPresser(WPARAM button, std::string title = "Spacegauge Settings")
        : thread_([this, button, title = std::move(title)] {
              for (int i = 0; i < 3000 && !stop_; ++i) {
                  const HWND dialog = FindWindowA(nullptr, title.c_str());
                  if (dialog && IsWindowVisible(dialog)) {
                      shown_ = true;
                      PostMessageA(dialog, WM_COMMAND, button, 0);
                      return;
                  }
                  Sleep(10);
              }
          }) {}
    ~DialogPresser() { Finish(); }
    bool Finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return shown_;
    }

  private:
    std::atomic<bool> stop_{false}, shown_{false};
    std::thread thread_;
};

// How many times a test volume (tests/support/figures_fs.py) has been asked for its figures,
// from its read-only file `queries`: a test that must know that a thread has queried the
// volume waits for the count to grow. The file stays open, because under Wine opening a file
// of the volume is itself a query; reading an open one is not.
class VolumeQueries {
  public:
    explicit VolumeQueries(char letter);
    explicit operator bool() const { return bool(file_); }
    long long Count() const;  // -1 when the file cannot be read

  private:
    spacegauge::ScopedHandle file_;
};

// Waits until the library has left the process: every thread of ours has given its reference
// back. The bound only ends the wait for one that never goes. The host's thread runs its loop
// meanwhile, as a dock's does once its call has returned: a refresh thread that finalization
// left inside the dock's synchronous answer ends only once the dock has answered.
bool LibraryLeaves();

// Number of threads this process runs now.
int ThreadCount();

// What a program beside this one printed and how it ended.
struct ProgramRun {
    bool started = false;
    bool ended = false;  // false: still running after the bound, and then stopped
    DWORD exitCode = 1;
    std::string output;  // stdout and stderr together
};

// Runs `program` (a file beside this executable) with `arguments` and waits for it to end, at
// most `milliseconds`. The end of the program is what is waited for, not the end of its
// output: a process it starts inherits the pipe too (Wine's desktop process, when it opens
// the first window of the session), and that one lives on.
ProgramRun RunProgramBeside(const std::wstring& program, const std::wstring& arguments,
                            DWORD milliseconds);

// Runs a program of the Unix side and waits for it (at most 10 s); false when it cannot start.
bool RunUnixProgram(const std::wstring& commandLine);
// The Unix path Wine gives a Windows path; empty when it gives none.
std::wstring UnixPath(const std::string& windowsPath);

}  // namespace refhost
