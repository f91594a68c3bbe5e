/*
 * Simulates a slow network drive for the plug-in under test. Paths on a chosen letter are
 * rewritten onto a local folder, each such call is recorded and held for a set delay in its own
 * thread, and volume questions can be answered from set figures. The constructor publishes a
 * shared State as g_active and redirects kernel32's GetDiskFreeSpaceExA entry. Attach then points
 * each listed import of a module at its On... wrapper. Each wrapper builds a Route, which looks up
 * g_active, records, stalls and moves paths, then calls on through g_next. Tests read the touches
 * and answers back under State::lock.
 */
#include "slow_share.h"

#include <commdlg.h>
#include <gdiplus.h>
#include <shellapi.h>
#include <winnetwk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "share_path.h"
#include "win32/scoped_handles.h"

namespace refhost {

// Shared by shared_ptr between the SlowShare and every Route in flight. A wrapper that fetched it
// just before the share was torn down therefore still holds live state.
struct SlowShare::State {
    struct Figures {
        // The volume figures in bytes: the total size, the base free space, and the amount added
        // to the free space on each answer within a cycle of eight.
        std::int64_t total = 0, free = 0, step = 0;
    };

    char letter = 0;  // upper case
    std::wstring folder;
    std::string folderAnsi;   // for the A forms
    std::wstring volumeRoot;  // of the folder's volume, which the drive's volume questions go to
    std::string volumeRootAnsi;
    // Atomic because the wrappers read it on the plug-in's threads while the test may change it
    // through SetDelay.
    std::atomic<DWORD> delayMs{0};
    // A manual-reset event that starts unsignalled. SetDelay signals it for a zero delay and
    // resets it otherwise, and the destructor signals it so that every stalled call stops waiting
    // at once.
    spacegauge::ScopedHandle cameBack{CreateEventW(nullptr, TRUE, FALSE, nullptr)};

    mutable std::mutex lock;
    // Notified on each new touch and on each volume answer; WaitForTouches and
    // WaitForVolumeAnswers both wait on it.
    mutable std::condition_variable touched;
    std::vector<ShareTouch> touches;  // guarded by lock
    std::optional<Figures> figures;   // guarded by lock
    std::uint64_t answers = 0;        // guarded by lock: volume answers made of the figures

    // Appends the entry with the calling thread and the time under the lock. It notifies only
    // after the lock is released, so woken waiters do not block on it again at once.
    void Record(const char* function, std::string path) {
        {
            std::lock_guard<std::mutex> hold(lock);
            touches.push_back({function, std::move(path), GetCurrentThreadId(),
                               std::chrono::steady_clock::now()});
        }
        touched.notify_all();
    }

    // The wait of a share that does not answer; only the calling thread waits.
    void Stall() const {
        // The delay is read once, so a concurrent SetDelay cannot change it mid-call. The wait
        // ends at the delay or as soon as cameBack is signalled; its result is ignored, because
        // either way the call goes on.
        const DWORD milliseconds = delayMs;
        if (milliseconds != 0) WaitForSingleObject(cameBack.get(), milliseconds);
    }

    struct Answer {
        std::int64_t total = 0, free = 0;
    };
    // The next answer made of the figures set; none when the folder's own are to answer.
    std::optional<Answer> NextAnswer() {
        std::optional<Answer> answer;
        {
            std::lock_guard<std::mutex> hold(lock);
            // With no figures set, the answer counter is left unchanged and the caller falls back
            // to the real function.
            if (!figures) return std::nullopt;
            // The free figure cycles through eight values while the total stays fixed. With free
            // 1000 and step 10, the answers give 1000, 1010, …, 1070, and then 1000 again.
            const std::int64_t n = std::int64_t(answers++ % 8);
            answer = Answer{figures->total, figures->free + n * figures->step};
        }
        // Notifies even though no touch was added, so that WaitForVolumeAnswers sees the new
        // count.
        touched.notify_all();
        return answer;
    }
};

namespace {

using State = SlowShare::State;
using Gdiplus::GpBitmap;
using Gdiplus::GpImage;
using Gdiplus::GpStatus;

std::mutex g_activeLock;
// Kept at module level because the wrappers are plain function pointers with no context; a new
// SlowShare refuses to start while one is set.
std::shared_ptr<State> g_active;  // guarded by g_activeLock: the slow share in place, if any

// Returns a copy of the pointer, so the caller keeps the state alive even if the share is reset
// meanwhile.
std::shared_ptr<State> Active() {
    std::lock_guard<std::mutex> hold(g_activeLock);
    return g_active;
}

// The 8-bit file functions take names in the ANSI code page, or the OEM one after
// SetFileApisToOEM.
UINT FileCodePage() {
    return AreFileApisANSI() ? CP_ACP : CP_OEMCP;
}

// Converts in two passes: the first call sizes the output and the second fills it. Empty text
// returns at once, before a zero length reaches the conversion call.
std::wstring Wide(std::string_view text, UINT codePage) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

// Uses the same two-pass sizing as Wide, with the same early return for empty text.
std::string Narrow(std::wstring_view text, UINT codePage) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

// Touches are kept in UTF-8. An 8-bit path is first widened from the file code page it was written
// in; a wide path is converted directly.
std::string Utf8(const char* path) {
    return Narrow(Wide(path, FileCodePage()), CP_UTF8);
}
std::string Utf8(const wchar_t* path) {
    return Narrow(path, CP_UTF8);
}

// Falls back to the first three characters of the folder when the volume cannot be resolved; for
// "C:\tmp\share" that gives "C:\".
std::wstring VolumeRootOf(const std::wstring& folder) {
    wchar_t root[MAX_PATH + 1] = {};
    if (GetVolumePathNameW(folder.c_str(), root, MAX_PATH)) return root;
    return folder.substr(0, 3);
}

// Every import that is wrapped; the wrappers' table at the end lists them in the same order.
constexpr WrappedImport kFunctions[] = {
    {"kernel32.dll", "GetFileAttributesA"},
    {"kernel32.dll", "GetFileAttributesW"},
    {"kernel32.dll", "GetFileAttributesExA"},
    {"kernel32.dll", "GetFileAttributesExW"},
    {"kernel32.dll", "CreateFileA"},
    {"kernel32.dll", "CreateFileW"},
    {"kernel32.dll", "FindFirstFileA"},
    {"kernel32.dll", "FindFirstFileW"},
    {"kernel32.dll", "FindFirstFileExA"},
    {"kernel32.dll", "FindFirstFileExW"},
    {"kernel32.dll", "GetDiskFreeSpaceA"},
    {"kernel32.dll", "GetDiskFreeSpaceW"},
    {"kernel32.dll", "GetDiskFreeSpaceExW"},
    {"kernel32.dll", "GetVolumeInformationA"},
    {"kernel32.dll", "GetVolumeInformationW"},
    {"kernel32.dll", "GetDriveTypeA"},
    {"kernel32.dll", "GetDriveTypeW"},
    {"gdiplus.dll", "GdipCreateBitmapFromFile"},
    {"gdiplus.dll", "GdipCreateBitmapFromFileICM"},
    {"gdiplus.dll", "GdipLoadImageFromFile"},
    {"gdiplus.dll", "GdipLoadImageFromFileICM"},
    {"shell32.dll", "ShellExecuteA"},
    {"shell32.dll", "ShellExecuteW"},
    {"shell32.dll", "ShellExecuteExA"},
    {"shell32.dll", "ShellExecuteExW"},
    {"shell32.dll", "SHGetFileInfoA"},
    {"shell32.dll", "SHGetFileInfoW"},
    {"mpr.dll", "WNetGetConnectionA"},
    {"mpr.dll", "WNetGetConnectionW"},
    {"comdlg32.dll", "GetOpenFileNameA"},
    {"comdlg32.dll", "GetOpenFileNameW"},
};
constexpr std::size_t kFunctionCount = std::size(kFunctions);

// A wrapper's position in kFunctions, used to index g_next, together with the table's own spelling
// of the name for the touch records.
struct Import {
    std::size_t index;
    const char* name;
};

// A wrapper's own entry; a name not in the list does not compile.
constexpr Import Find(std::string_view name) {
    for (std::size_t i = 0; i < kFunctionCount; ++i)
        if (kFunctions[i].function == name) return {i, kFunctions[i].function};
    // A throw is not allowed in constant evaluation, and every Find call sits in a constexpr
    // initialisation, so reaching this line fails the build.
    throw std::logic_error("not a wrapped import");
}

// Where each wrapper goes on to: what the import slot held before it (the system's function,
// or another patch there before this one). Set when a module is attached and left in place
// after, for a call that read the slot just before it was put back.
std::atomic<void*> g_next[kFunctionCount];

template <class F>
F Next(const Import& fn) {
    // Casts the saved address to the wrapper's own signature. The load is atomic because Attach
    // can change the slot while another thread is calling through it.
    return reinterpret_cast<F>(g_next[fn.index].load());
}

// A call's way on. When one of its paths names the slow drive, the call is recorded, waits
// out the delay in the calling thread, and its paths on the drive are moved onto the folder.
template <class Char>
class Route {
  public:
    // Leaves both paths as given when no share is active or neither path is on the drive.
    // Otherwise only one path is recorded, the call stalls once whatever the number of paths, and
    // every path on the drive is moved.
    Route(const char* function, const Char* path, const Char* second = nullptr)
        : original_{path, second} {
        std::shared_ptr<State> share = Active();
        if (!share) return;
        for (int i = 0; i < 2; ++i)
            on_[i] = original_[i] && OnDrive<Char>(original_[i], share->letter);
        if (!on_[0] && !on_[1]) return;
        // Recorded before the stall, so a test waiting for a touch sees the call while it is still
        // held.
        share->Record(function, Utf8(on_[0] ? original_[0] : original_[1]));
        share->Stall();
        for (int i = 0; i < 2; ++i)
            if (on_[i]) moved_[i] = OntoFolder<Char>(original_[i], share->letter, Folder(*share));
        // share_ is set only on this path, which is what makes the route test true in the
        // wrappers.
        share_ = std::move(share);
    }

    explicit operator bool() const { return share_ != nullptr; }
    bool onShare(int i) const { return on_[i]; }
    State& share() const { return *share_; }
    // The path to go on with: on the folder where it named the drive.
    const Char* path(int i = 0) const { return on_[i] ? moved_[i].c_str() : original_[i]; }

    // Gives the folder in the route's character type; 8-bit calls get the ANSI copy built with
    // CP_ACP in the constructor.
    static const std::basic_string<Char>& Folder(const State& share) {
        if constexpr (std::is_same_v<Char, char>) {
            return share.folderAnsi;
        } else {
            return share.folder;
        }
    }

  private:
    std::shared_ptr<State> share_;
    // Borrowed from the caller and valid only for the duration of the wrapped call.
    const Char* original_[2];
    bool on_[2] = {false, false};
    // Owns the moved text that path() hands out, so the Route must outlive the call it feeds.
    std::basic_string<Char> moved_[2];
};

// ---- Free space: the figures set, in bytes and in clusters of 4096 bytes ---------------------

BOOL AnswerBytes(const State::Answer& answer, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                 PULARGE_INTEGER totalFree) {
    // Free-to-caller and total free are given the same figure. Any of the output pointers may be
    // null, and a null one is skipped.
    if (freeToCaller) freeToCaller->QuadPart = ULONGLONG(answer.free);
    if (total) total->QuadPart = ULONGLONG(answer.total);
    if (totalFree) totalFree->QuadPart = ULONGLONG(answer.free);
    return TRUE;
}

BOOL AnswerClusters(const State::Answer& answer, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                    LPDWORD freeClusters, LPDWORD totalClusters) {
    // Uses clusters of 8 sectors of 512 bytes, 4096 bytes each; 1 GiB free gives 262144 free
    // clusters. A count beyond 32 bits is clamped to 0xFFFFFFFF, and a negative one to 0.
    constexpr std::int64_t kSectors = 8, kSectorBytes = 512;
    const auto clusters = [](std::int64_t bytes) {
        return DWORD(std::clamp<std::int64_t>(bytes / (kSectors * kSectorBytes), 0, 0xFFFFFFFF));
    };
    if (sectorsPerCluster) *sectorsPerCluster = DWORD(kSectors);
    if (bytesPerSector) *bytesPerSector = DWORD(kSectorBytes);
    if (freeClusters) *freeClusters = clusters(answer.free);
    if (totalClusters) *totalClusters = clusters(answer.total);
    return TRUE;
}

// The volume query, redirected at kernel32's entry for the whole process: the original is not
// called, so another drive's query goes on through the wide form.
BOOL WINAPI OnGetDiskFreeSpaceExA(LPCSTR path, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                  PULARGE_INTEGER totalFree) {
    // Built without Find, because this function is not in kFunctions and so has no g_next slot.
    const Route<char> route("GetDiskFreeSpaceExA", path);
    if (route)
        if (const auto answer = route.share().NextAnswer())
            return AnswerBytes(*answer, freeToCaller, total, totalFree);
    // route.path() is the moved path when the given one is on the drive, and the given path
    // otherwise. A null path stays null for the wide call.
    const std::wstring wide = path ? Wide(route.path(), FileCodePage()) : std::wstring();
    return GetDiskFreeSpaceExW(path ? wide.c_str() : nullptr, freeToCaller, total, totalFree);
}

// ---- kernel32 ----------------------------------------------------------------------------------

DWORD WINAPI OnGetFileAttributesA(LPCSTR path) {
    constexpr Import fn = Find("GetFileAttributesA");
    const Route<char> route(fn.name, path);
    // The pattern of every plain wrapper: the Route may stall the call and move the path, then the
    // call goes on to whatever the slot held, with the other arguments untouched.
    return Next<decltype(&GetFileAttributesA)>(fn)(route.path());
}

DWORD WINAPI OnGetFileAttributesW(LPCWSTR path) {
    constexpr Import fn = Find("GetFileAttributesW");
    const Route<wchar_t> route(fn.name, path);
    return Next<decltype(&GetFileAttributesW)>(fn)(route.path());
}

BOOL WINAPI OnGetFileAttributesExA(LPCSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
    constexpr Import fn = Find("GetFileAttributesExA");
    const Route<char> route(fn.name, path);
    return Next<decltype(&GetFileAttributesExA)>(fn)(route.path(), level, info);
}

BOOL WINAPI OnGetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
    constexpr Import fn = Find("GetFileAttributesExW");
    const Route<wchar_t> route(fn.name, path);
    return Next<decltype(&GetFileAttributesExW)>(fn)(route.path(), level, info);
}

HANDLE WINAPI OnCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                            DWORD disposition, DWORD flags, HANDLE templateFile) {
    constexpr Import fn = Find("CreateFileA");
    const Route<char> route(fn.name, path);
    return Next<decltype(&CreateFileA)>(fn)(route.path(), access, share, security, disposition,
                                            flags, templateFile);
}

HANDLE WINAPI OnCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                            DWORD disposition, DWORD flags, HANDLE templateFile) {
    constexpr Import fn = Find("CreateFileW");
    const Route<wchar_t> route(fn.name, path);
    return Next<decltype(&CreateFileW)>(fn)(route.path(), access, share, security, disposition,
                                            flags, templateFile);
}

HANDLE WINAPI OnFindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found) {
    constexpr Import fn = Find("FindFirstFileA");
    const Route<char> route(fn.name, pattern);
    return Next<decltype(&FindFirstFileA)>(fn)(route.path(), found);
}

HANDLE WINAPI OnFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
    constexpr Import fn = Find("FindFirstFileW");
    const Route<wchar_t> route(fn.name, pattern);
    return Next<decltype(&FindFirstFileW)>(fn)(route.path(), found);
}

HANDLE WINAPI OnFindFirstFileExA(LPCSTR pattern, FINDEX_INFO_LEVELS level, LPVOID found,
                                 FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags) {
    constexpr Import fn = Find("FindFirstFileExA");
    const Route<char> route(fn.name, pattern);
    return Next<decltype(&FindFirstFileExA)>(fn)(route.path(), level, found, search, filter, flags);
}

HANDLE WINAPI OnFindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID found,
                                 FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags) {
    constexpr Import fn = Find("FindFirstFileExW");
    const Route<wchar_t> route(fn.name, pattern);
    return Next<decltype(&FindFirstFileExW)>(fn)(route.path(), level, found, search, filter, flags);
}

BOOL WINAPI OnGetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                LPDWORD freeClusters, LPDWORD totalClusters) {
    constexpr Import fn = Find("GetDiskFreeSpaceA");
    const Route<char> route(fn.name, root);
    if (route)
        if (const auto answer = route.share().NextAnswer())
            return AnswerClusters(*answer, sectorsPerCluster, bytesPerSector, freeClusters,
                                  totalClusters);
    // Without figures, or for a path off the drive, the next function answers. A moved path then
    // reports the folder's own volume.
    return Next<decltype(&GetDiskFreeSpaceA)>(fn)(route.path(), sectorsPerCluster, bytesPerSector,
                                                  freeClusters, totalClusters);
}

BOOL WINAPI OnGetDiskFreeSpaceW(LPCWSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                                LPDWORD freeClusters, LPDWORD totalClusters) {
    constexpr Import fn = Find("GetDiskFreeSpaceW");
    const Route<wchar_t> route(fn.name, root);
    if (route)
        if (const auto answer = route.share().NextAnswer())
            return AnswerClusters(*answer, sectorsPerCluster, bytesPerSector, freeClusters,
                                  totalClusters);
    return Next<decltype(&GetDiskFreeSpaceW)>(fn)(route.path(), sectorsPerCluster, bytesPerSector,
                                                  freeClusters, totalClusters);
}

BOOL WINAPI OnGetDiskFreeSpaceExW(LPCWSTR path, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                  PULARGE_INTEGER totalFree) {
    constexpr Import fn = Find("GetDiskFreeSpaceExW");
    const Route<wchar_t> route(fn.name, path);
    if (route)
        if (const auto answer = route.share().NextAnswer())
            return AnswerBytes(*answer, freeToCaller, total, totalFree);
    return Next<decltype(&GetDiskFreeSpaceExW)>(fn)(route.path(), freeToCaller, total, totalFree);
}

BOOL WINAPI OnGetVolumeInformationA(LPCSTR root, LPSTR name, DWORD nameSize, LPDWORD serial,
                                    LPDWORD longestName, LPDWORD flags, LPSTR fileSystem,
                                    DWORD fileSystemSize) {
    constexpr Import fn = Find("GetVolumeInformationA");
    const Route<char> route(fn.name, root);
    // The drive's root is not a real volume here, so volume information for it is asked of the
    // folder's volume root instead.
    const LPCSTR asked = route ? route.share().volumeRootAnsi.c_str() : root;
    return Next<decltype(&GetVolumeInformationA)>(fn)(asked, name, nameSize, serial, longestName,
                                                      flags, fileSystem, fileSystemSize);
}

BOOL WINAPI OnGetVolumeInformationW(LPCWSTR root, LPWSTR name, DWORD nameSize, LPDWORD serial,
                                    LPDWORD longestName, LPDWORD flags, LPWSTR fileSystem,
                                    DWORD fileSystemSize) {
    constexpr Import fn = Find("GetVolumeInformationW");
    const Route<wchar_t> route(fn.name, root);
    const LPCWSTR asked = route ? route.share().volumeRoot.c_str() : root;
    return Next<decltype(&GetVolumeInformationW)>(fn)(asked, name, nameSize, serial, longestName,
                                                      flags, fileSystem, fileSystemSize);
}

UINT WINAPI OnGetDriveTypeA(LPCSTR root) {
    constexpr Import fn = Find("GetDriveTypeA");
    const Route<char> route(fn.name, root);
    // After the stall, any path on the drive is reported as remote, and the next function is never
    // asked about it.
    return route ? DRIVE_REMOTE : Next<decltype(&GetDriveTypeA)>(fn)(root);
}

UINT WINAPI OnGetDriveTypeW(LPCWSTR root) {
    constexpr Import fn = Find("GetDriveTypeW");
    const Route<wchar_t> route(fn.name, root);
    return route ? DRIVE_REMOTE : Next<decltype(&GetDriveTypeW)>(fn)(root);
}

// ---- GDI+ --------------------------------------------------------------------------------------

GpStatus WINAPI OnGdipCreateBitmapFromFile(const WCHAR* path, GpBitmap** bitmap) {
    constexpr Import fn = Find("GdipCreateBitmapFromFile");
    const Route<wchar_t> route(fn.name, path);
    // GDI+ takes only wide names, so it has no 8-bit forms to wrap.
    return Next<decltype(&Gdiplus::DllExports::GdipCreateBitmapFromFile)>(fn)(route.path(), bitmap);
}

GpStatus WINAPI OnGdipCreateBitmapFromFileICM(const WCHAR* path, GpBitmap** bitmap) {
    constexpr Import fn = Find("GdipCreateBitmapFromFileICM");
    const Route<wchar_t> route(fn.name, path);
    return Next<decltype(&Gdiplus::DllExports::GdipCreateBitmapFromFileICM)>(fn)(route.path(),
                                                                                 bitmap);
}

GpStatus WINAPI OnGdipLoadImageFromFile(const WCHAR* path, GpImage** image) {
    constexpr Import fn = Find("GdipLoadImageFromFile");
    const Route<wchar_t> route(fn.name, path);
    return Next<decltype(&Gdiplus::DllExports::GdipLoadImageFromFile)>(fn)(route.path(), image);
}

GpStatus WINAPI OnGdipLoadImageFromFileICM(const WCHAR* path, GpImage** image) {
    constexpr Import fn = Find("GdipLoadImageFromFileICM");
    const Route<wchar_t> route(fn.name, path);
    return Next<decltype(&Gdiplus::DllExports::GdipLoadImageFromFileICM)>(fn)(route.path(), image);
}

// ---- The shell ---------------------------------------------------------------------------------

HINSTANCE WINAPI OnShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                 LPCSTR directory, INT show) {
    constexpr Import fn = Find("ShellExecuteA");
    // Both the file and the working directory may be on the drive. The call is recorded and
    // stalled once, and the record names the file if it is on the drive, otherwise the directory.
    const Route<char> route(fn.name, file, directory);
    return Next<decltype(&ShellExecuteA)>(fn)(owner, verb, route.path(0), parameters, route.path(1),
                                              show);
}

HINSTANCE WINAPI OnShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                 LPCWSTR directory, INT show) {
    constexpr Import fn = Find("ShellExecuteW");
    const Route<wchar_t> route(fn.name, file, directory);
    return Next<decltype(&ShellExecuteW)>(fn)(owner, verb, route.path(0), parameters, route.path(1),
                                              show);
}

// The caller's record with the file and folder moved; what the shell writes into it (the
// process, the result) goes back to the caller's. A record of an older, shorter kind is copied
// only as far as it goes.
template <class Info, class Char, class F>
BOOL ShellExecuteExOnShare(const char* function, Info* info, F real) {
    // A null record is passed straight on, so the next function reports its own error.
    if (!info) return real(info);
    const Route<Char> route(function, info->lpFile, info->lpDirectory);
    if (!route) return real(info);
    // Bounded by cbSize, so a caller's smaller record is neither over-read nor over-written; a
    // larger one is copied only up to this structure's size.
    const std::size_t size = std::min<std::size_t>(info->cbSize, sizeof(Info));
    Info moved{};
    std::memcpy(&moved, info, size);
    moved.lpFile = route.path(0);
    moved.lpDirectory = route.path(1);
    // The Route-owned pointers must not reach the caller. They are swapped back before the copy,
    // so the caller keeps its own strings while still receiving hProcess, hInstApp and the other
    // outputs.
    const BOOL ok = real(&moved);
    moved.lpFile = info->lpFile;
    moved.lpDirectory = info->lpDirectory;
    std::memcpy(info, &moved, size);
    return ok;
}

BOOL WINAPI OnShellExecuteExA(SHELLEXECUTEINFOA* info) {
    constexpr Import fn = Find("ShellExecuteExA");
    return ShellExecuteExOnShare<SHELLEXECUTEINFOA, char>(fn.name, info,
                                                          Next<decltype(&ShellExecuteExA)>(fn));
}

BOOL WINAPI OnShellExecuteExW(SHELLEXECUTEINFOW* info) {
    constexpr Import fn = Find("ShellExecuteExW");
    return ShellExecuteExOnShare<SHELLEXECUTEINFOW, wchar_t>(fn.name, info,
                                                             Next<decltype(&ShellExecuteExW)>(fn));
}

// With SHGFI_PIDL the "path" is an item list, not text.
DWORD_PTR WINAPI OnSHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size,
                                  UINT flags) {
    constexpr Import fn = Find("SHGetFileInfoA");
    // With SHGFI_PIDL, the Route is given null, so it neither records nor moves anything, and the
    // item list goes on unchanged.
    const Route<char> route(fn.name, flags & SHGFI_PIDL ? nullptr : path);
    return Next<decltype(&SHGetFileInfoA)>(fn)(flags & SHGFI_PIDL ? path : route.path(), attributes,
                                               info, size, flags);
}

DWORD_PTR WINAPI OnSHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size,
                                  UINT flags) {
    constexpr Import fn = Find("SHGetFileInfoW");
    const Route<wchar_t> route(fn.name, flags & SHGFI_PIDL ? nullptr : path);
    return Next<decltype(&SHGetFileInfoW)>(fn)(flags & SHGFI_PIDL ? path : route.path(), attributes,
                                               info, size, flags);
}

// ---- The network: the drive is a share ---------------------------------------------------------

template <class Char>
DWORD AnswerRemoteName(const std::basic_string<Char>& name, Char* buffer, LPDWORD length) {
    // Follows the sizing rule of the WNet calls: when the buffer lacks room for the name and its
    // terminator, the needed length is written and ERROR_MORE_DATA is returned. A 20-character
    // name needs 21.
    if (!length) return ERROR_INVALID_PARAMETER;
    const DWORD needed = DWORD(name.size() + 1);
    if (!buffer || *length < needed) {
        *length = needed;
        return ERROR_MORE_DATA;
    }
    std::copy(name.c_str(), name.c_str() + needed, buffer);
    return NO_ERROR;
}

DWORD WINAPI OnWNetGetConnectionA(LPCSTR local, LPSTR remote, LPDWORD length) {
    constexpr Import fn = Find("WNetGetConnectionA");
    const Route<char> route(fn.name, local);
    // A local name on the drive is answered with kSlowShareRemoteName, converted with CP_ACP for
    // the 8-bit form; any other name goes on to the next function.
    if (route) return AnswerRemoteName(Narrow(kSlowShareRemoteName, CP_ACP), remote, length);
    return Next<decltype(&WNetGetConnectionA)>(fn)(local, remote, length);
}

DWORD WINAPI OnWNetGetConnectionW(LPCWSTR local, LPWSTR remote, LPDWORD length) {
    constexpr Import fn = Find("WNetGetConnectionW");
    const Route<wchar_t> route(fn.name, local);
    if (route) return AnswerRemoteName(std::wstring(kSlowShareRemoteName), remote, length);
    return Next<decltype(&WNetGetConnectionW)>(fn)(local, remote, length);
}

// ---- The open dialog: starts in a file or folder on the drive ---------------------------------

// The dialog opens on the folder; the file chosen there comes back on the drive, as the caller
// would see it with the drive mapped. (A multiple choice comes back on the folder.) A dialog
// that is cancelled leaves the caller's file name as it was.
template <class Request, class Char, class F>
BOOL OpenFileOnShare(const char* function, Request* request, F real) {
    // A null request is passed straight on, so the next function reports its own error.
    if (!request) return real(request);
    const Route<Char> route(function, request->lpstrFile, request->lpstrInitialDir);
    if (!route) return real(request);
    // Bounded by lStructSize, so a caller's smaller structure is neither over-read nor
    // over-written.
    const std::size_t size = std::min<std::size_t>(request->lStructSize, sizeof(Request));
    Request moved{};
    std::memcpy(&moved, request, size);
    moved.lpstrInitialDir = route.path(1);
    // The copy carries the caller's buffer pointer, so the dialog writes its choice straight into
    // the caller's buffer.
    Char* const buffer = request->lpstrFile;
    // The caller's original text is kept so that it can be restored if the dialog is cancelled.
    const std::basic_string<Char> given = route.onShare(0) ? buffer : std::basic_string<Char>();
    const std::basic_string<Char> onFolder =
        route.path(0) ? route.path(0) : std::basic_string<Char>();
    // The moved name is swapped in only if it fits in nMaxFile with its terminator; otherwise the
    // dialog gets the drive path as given.
    const bool replaced = route.onShare(0) && onFolder.size() < request->nMaxFile;
    if (replaced) std::copy(onFolder.c_str(), onFolder.c_str() + onFolder.size() + 1, buffer);

    const BOOL chosen = real(&moved);

    // The initial-dir pointer is restored before the copy back, which keeps the Route-owned string
    // out of the caller's structure.
    moved.lpstrInitialDir = request->lpstrInitialDir;
    std::memcpy(request, &moved, size);
    if (!chosen) {
        if (replaced) std::copy(given.c_str(), given.c_str() + given.size() + 1, buffer);
        return chosen;
    }
    // A multiple selection holds a directory followed by names, which BackOntoDrive does not map,
    // so it stays on the folder.
    if (!buffer || (request->Flags & OFN_ALLOWMULTISELECT)) return chosen;
    const std::basic_string<Char> picked = buffer;
    const std::basic_string<Char> back =
        BackOntoDrive<Char>(picked, route.share().letter, Route<Char>::Folder(route.share()));
    // The name is left on the folder when the choice lies outside it, or when the drive form would
    // not fit in the buffer.
    if (back == picked || back.size() >= request->nMaxFile) return chosen;
    std::copy(back.c_str(), back.c_str() + back.size() + 1, buffer);
    // The offsets index into the buffer, so they move by the change in length.
    // "Z:\tmp\share\a\b.png" back to "S:\a\b.png" shifts by 10 - 20 = -10, so a file offset of 15
    // becomes 5 and an extension offset of 17 becomes 7.
    const int shift = int(back.size()) - int(picked.size());
    if (request->nFileOffset) request->nFileOffset = WORD(request->nFileOffset + shift);
    if (request->nFileExtension) request->nFileExtension = WORD(request->nFileExtension + shift);
    return chosen;
}

BOOL WINAPI OnGetOpenFileNameA(LPOPENFILENAMEA request) {
    constexpr Import fn = Find("GetOpenFileNameA");
    return OpenFileOnShare<OPENFILENAMEA, char>(fn.name, request,
                                                Next<decltype(&GetOpenFileNameA)>(fn));
}

BOOL WINAPI OnGetOpenFileNameW(LPOPENFILENAMEW request) {
    constexpr Import fn = Find("GetOpenFileNameW");
    return OpenFileOnShare<OPENFILENAMEW, wchar_t>(fn.name, request,
                                                   Next<decltype(&GetOpenFileNameW)>(fn));
}

// ---- The wrappers, in the order of kFunctions -------------------------------------------------

struct Wrapper {
    const char* function;
    void* address;
};

template <class F>
Wrapper Wrap(const char* function, F wrapper) {
    return {function, reinterpret_cast<void*>(wrapper)};
}

// Must follow the order of kFunctions, because Attach pairs the two tables by index. The count is
// checked at compile time and the order at construction.
const Wrapper kWrappers[] = {
    Wrap("GetFileAttributesA", &OnGetFileAttributesA),
    Wrap("GetFileAttributesW", &OnGetFileAttributesW),
    Wrap("GetFileAttributesExA", &OnGetFileAttributesExA),
    Wrap("GetFileAttributesExW", &OnGetFileAttributesExW),
    Wrap("CreateFileA", &OnCreateFileA),
    Wrap("CreateFileW", &OnCreateFileW),
    Wrap("FindFirstFileA", &OnFindFirstFileA),
    Wrap("FindFirstFileW", &OnFindFirstFileW),
    Wrap("FindFirstFileExA", &OnFindFirstFileExA),
    Wrap("FindFirstFileExW", &OnFindFirstFileExW),
    Wrap("GetDiskFreeSpaceA", &OnGetDiskFreeSpaceA),
    Wrap("GetDiskFreeSpaceW", &OnGetDiskFreeSpaceW),
    Wrap("GetDiskFreeSpaceExW", &OnGetDiskFreeSpaceExW),
    Wrap("GetVolumeInformationA", &OnGetVolumeInformationA),
    Wrap("GetVolumeInformationW", &OnGetVolumeInformationW),
    Wrap("GetDriveTypeA", &OnGetDriveTypeA),
    Wrap("GetDriveTypeW", &OnGetDriveTypeW),
    Wrap("GdipCreateBitmapFromFile", &OnGdipCreateBitmapFromFile),
    Wrap("GdipCreateBitmapFromFileICM", &OnGdipCreateBitmapFromFileICM),
    Wrap("GdipLoadImageFromFile", &OnGdipLoadImageFromFile),
    Wrap("GdipLoadImageFromFileICM", &OnGdipLoadImageFromFileICM),
    Wrap("ShellExecuteA", &OnShellExecuteA),
    Wrap("ShellExecuteW", &OnShellExecuteW),
    Wrap("ShellExecuteExA", &OnShellExecuteExA),
    Wrap("ShellExecuteExW", &OnShellExecuteExW),
    Wrap("SHGetFileInfoA", &OnSHGetFileInfoA),
    Wrap("SHGetFileInfoW", &OnSHGetFileInfoW),
    Wrap("WNetGetConnectionA", &OnWNetGetConnectionA),
    Wrap("WNetGetConnectionW", &OnWNetGetConnectionW),
    Wrap("GetOpenFileNameA", &OnGetOpenFileNameA),
    Wrap("GetOpenFileNameW", &OnGetOpenFileNameW),
};
static_assert(std::size(kWrappers) == kFunctionCount);

// Compares the names pairwise, so a wrapper out of place throws before any import slot is patched
// with the wrong function.
void CheckWrapperOrder() {
    for (std::size_t i = 0; i < kFunctionCount; ++i)
        if (std::string_view(kWrappers[i].function) != kFunctions[i].function)
            throw std::logic_error(std::string("slow share: no wrapper in place for ") +
                                   kFunctions[i].function);
}

}  // namespace

// Returns a copy of the wrapped list, so callers can see which imports are covered.
std::vector<WrappedImport> SlowShareFunctions() {
    return {std::begin(kFunctions), std::end(kFunctions)};
}

SlowShare::SlowShare(char letter, std::wstring folder, DWORD delayMs)
    : state_(std::make_shared<State>()) {
    // Checked first, before any global state is touched, so a misordered table leaves nothing half
    // set up.
    CheckWrapperOrder();
    // Stored in upper case, so 's' becomes 'S'; any other character passes through unchanged.
    state_->letter = char(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
    state_->folder = std::move(folder);
    state_->folderAnsi = Narrow(state_->folder, CP_ACP);
    state_->volumeRoot = VolumeRootOf(state_->folder);
    state_->volumeRootAnsi = Narrow(state_->volumeRoot, CP_ACP);
    // Sets the event to match the starting delay: signalled for zero, reset otherwise.
    SetDelay(delayMs);
    {
        std::lock_guard<std::mutex> hold(g_activeLock);
        // A second share throws here, before g_next is overwritten, and the new state goes with
        // the exception.
        if (g_active) throw std::logic_error("one slow share at a time");
        // Until a module is attached, a wrapper left in some slot goes to the system's own.
        for (std::size_t i = 0; i < kFunctionCount; ++i) {
            const HMODULE dll = GetModuleHandleA(kFunctions[i].dll);
            // g_next starts at each function's export in its DLL if that DLL is already loaded,
            // and at null if it is not.
            g_next[i] = dll ? reinterpret_cast<void*>(GetProcAddress(dll, kFunctions[i].function))
                            : nullptr;
        }
        g_active = state_;
    }
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    // Held in volumeQuery_ until the destructor replaces it with an empty EntryRedirect, which
    // happens before g_active is cleared.
    volumeQuery_ =
        RedirectEntry(reinterpret_cast<void*>(GetProcAddress(kernel32, "GetDiskFreeSpaceExA")),
                      reinterpret_cast<void*>(&OnGetDiskFreeSpaceExA));
}

SlowShare::~SlowShare() {
    // The steps run in order: the redirect and the import patches are dropped first, then g_active
    // is cleared, and last the event is signalled, which releases any calls already stalled.
    volumeQuery_ = EntryRedirect();
    patches_.clear();
    {
        std::lock_guard<std::mutex> hold(g_activeLock);
        // Wrappers still in flight hold their own shared_ptr to the state, so clearing it here
        // does not free it under them.
        g_active.reset();
    }
    SetEvent(state_->cameBack.get());  // calls waiting now go on
}

void SlowShare::Attach(HMODULE plugin) {
    // Slots of an unloaded module, or taken by a later patch, are not ours to put back.
    std::erase_if(patches_, [](const ImportPatch& patch) { return !patch.Holds(); });
    if (!plugin) return;
    // A slot that already holds the wrapper is skipped. Saving it in g_next would make the wrapper
    // call itself forever when a module is attached twice.
    for (std::size_t i = 0; i < kFunctionCount; ++i) {
        void** const slot = ImportSlot(plugin, kFunctions[i].dll, kFunctions[i].function);
        if (!slot || *slot == kWrappers[i].address) continue;
        // g_next is global per function, so the module attached last decides where every wrapper
        // of that function goes on to.
        g_next[i] = *slot;
        patches_.emplace_back(plugin, slot, kWrappers[i].address);
    }
}

void SlowShare::SetDelay(DWORD milliseconds) {
    // With no delay the event is signalled, so Stall never blocks. With a delay it is reset, so a
    // stalled call waits the full time unless the share is destroyed first.
    state_->delayMs = milliseconds;
    if (milliseconds == 0) {
        SetEvent(state_->cameBack.get());
    } else {
        ResetEvent(state_->cameBack.get());
    }
}

DWORD SlowShare::delay() const {
    return state_->delayMs;
}

void SlowShare::SetFigures(std::int64_t total, std::int64_t free, std::int64_t step) {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->figures = State::Figures{total, free, step};
    // Restarts the cycle, so the next answer gives the base free figure.
    state_->answers = 0;
}

char SlowShare::letter() const {
    return state_->letter;
}

const std::wstring& SlowShare::folder() const {
    return state_->folder;
}

std::vector<ShareTouch> SlowShare::Touches() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->touches;
}

// Counts the recorded touches made by the given thread.
std::size_t SlowShare::TouchesOn(DWORD thread) const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return std::size_t(std::count_if(state_->touches.begin(), state_->touches.end(),
                                     [thread](const ShareTouch& t) { return t.thread == thread; }));
}

// Returns false if fewer than count touches exist when the time runs out. The predicate guards
// against spurious wakeups, and a count that is already met returns at once.
bool SlowShare::WaitForTouches(std::size_t count, DWORD milliseconds) const {
    std::unique_lock<std::mutex> hold(state_->lock);
    return state_->touched.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                    [&] { return state_->touches.size() >= count; });
}

std::uint64_t SlowShare::VolumeAnswers() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->answers;
}

// Waits in the same way as WaitForTouches, but on the number of volume answers that NextAnswer has
// made since the last SetFigures.
bool SlowShare::WaitForVolumeAnswers(std::uint64_t count, DWORD milliseconds) const {
    std::unique_lock<std::mutex> hold(state_->lock);
    return state_->touched.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                    [&] { return state_->answers >= count; });
}

}  // namespace refhost
