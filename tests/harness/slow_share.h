#pragma once
// A drive letter that answers late, as a share whose server went away does on Windows: every
// call of the plug-in that names a path on the drive waits in the calling thread, and only
// there, then goes on to a real folder as if the drive were mapped to it. Under Wine a slow
// file system stalls the wineserver and with it every thread, so it cannot show which thread
// waited; this can.
//
// The plug-in's imports that take a path or a drive are wrapped in its import table (see
// SlowShareFunctions). The volume query, which the plug-in binds with GetProcAddress while it
// loads, is redirected at the entry of kernel32's GetDiskFreeSpaceExA, for every caller in
// the process: another drive's query there goes on through GetDiskFreeSpaceExW. That entry is
// rewritten in place, so set the share up and drop it while no thread is about to ask for a
// volume's figures (before Q_Initialization, after Q_Finalization). One slow share at a time.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entry_redirect.h"
#include "import_patch.h"

namespace refhost {

// One call that named the slow drive.
struct ShareTouch {
    std::string function;  // "GetFileAttributesW", "GetDiskFreeSpaceExA", ...
    std::string path;      // as the caller gave it, in UTF-8
    DWORD thread = 0;      // the thread that made the call, and waited
    std::chrono::steady_clock::time_point entered;  // when the call came, before its wait
};

// The DLL and name of every import a slow share wraps, A and W forms.
struct WrappedImport {
    const char* dll;
    const char* function;
};
std::vector<WrappedImport> SlowShareFunctions();

// The share name WNetGetConnection gives for the drive.
inline constexpr wchar_t kSlowShareRemoteName[] = L"\\\\server\\share";

class SlowShare {
  public:
    // `folder` is a real folder; `letter` a drive of no importance to anything else.
    SlowShare(char letter, std::wstring folder, DWORD delayMs);
    ~SlowShare();  // puts back every import slot and entry it changed; stalled calls go on
    SlowShare(const SlowShare&) = delete;
    SlowShare& operator=(const SlowShare&) = delete;

    // Wraps the module's imports of SlowShareFunctions() that it has; a missing one is
    // skipped. Call again after each load of the module: a new load has fresh imports.
    void Attach(HMODULE plugin);

    // 0: the drive answers at once, as a share that came back; calls waiting now go on.
    void SetDelay(DWORD milliseconds);
    DWORD delay() const;

    // What the volume query (and the other free-space queries) answers for the drive: total
    // and free bytes; with `step` > 0 the n-th answer (from 0) has free + (n % 8) * step bytes
    // free, so the figures change a little from answer to answer. Until this is called the
    // drive answers the folder's own figures.
    void SetFigures(std::int64_t total, std::int64_t free, std::int64_t step = 0);

    char letter() const;
    const std::wstring& folder() const;

    std::vector<ShareTouch> Touches() const;  // in the order the calls came
    std::size_t TouchesOn(DWORD thread) const;
    // Waits until `count` calls in all have named the drive; false when fewer have after
    // `milliseconds`, a bound that only ends the wait for calls that never come.
    bool WaitForTouches(std::size_t count, DWORD milliseconds) const;

    // Volume queries answered with the figures set (since SetFigures), after their wait: a
    // test that must know an answer has reached the plug-in waits for the count.
    std::uint64_t VolumeAnswers() const;
    bool WaitForVolumeAnswers(std::uint64_t count, DWORD milliseconds) const;

    struct State;  // shared with the wrappers, which may outlive this object in a stalled call

  private:
    std::shared_ptr<State> state_;
    std::vector<ImportPatch> patches_;
    EntryRedirect volumeQuery_;
};

}  // namespace refhost
