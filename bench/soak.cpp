// A long run, as a dock keeps a docklet for weeks: draws instance 1 over and over while the
// settings file is rewritten underneath, the volume's free space moves, and a second instance
// is created again and again. Reports the process's resources at the start, after warm-up and
// at the end, and fails on a crash, a failed draw, a message box, a redraw request for an
// instance the host never created, or growth beyond generous bounds.
//
//   soak.exe [--seconds N] [--volume LETTER] [--unmasked-fp]
#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host_harness.h"
#include "msgbox_watcher.h"

using namespace refhost;

namespace {

// Growth allowed from the warm-up snapshot to the end snapshot; going over any one fails the run:
// 20 MiB of private bytes, 50 handles, and 50 each of GDI and USER objects.
constexpr std::int64_t kMaxPrivateGrowth = 20 * 1024 * 1024;
constexpr long kMaxHandleGrowth = 50;
constexpr long kMaxGuiObjectGrowth = 50;
// Cadences, in milliseconds: the settings file is rewritten every 200, the volume's figures move
// every 3000, and instance 2 is created again every 2000.
constexpr DWORD kRewriteMs = 200;
constexpr DWORD kFiguresMs = 3000;
constexpr DWORD kRecreateMs = 2000;

struct Options {
    int seconds = 600;
    // With 0, Surroundings leaves free space alone and the settings name drive c.
    char volume = 0;  // drive letter of an exact-figure volume, or none
    bool unmaskedFloatingPoint = false;
};

// One snapshot of the process's resources. Each figure comes from the system's own count, or from
// the fallback below when that count is 0.
struct Usage {
    std::int64_t privateBytes = 0;
    long handles = 0;
    long gdiObjects = 0;
    long userObjects = 0;
};

// Wine leaves these at 0: PrivateUsage (PagefileUsage holds the same figure there, as it does
// on Windows), GetProcessHandleCount and GetGuiResources. The fallbacks below count what Wine
// does keep: the system handle table, its per-process GDI handle table and the windows.
struct SystemHandle {
    // One entry of the system handle list. Only `process` is read, and it is compared with this
    // process's id.
    ULONG process;
    BYTE type, flags;
    USHORT value;
    PVOID object;
    ULONG access;
};

// Asks ntdll for the whole system's handle list and counts the entries that belong to this
// process. It returns 0 when the function is not exported or the query fails with any status other
// than a length mismatch.
long HandlesInSystemTable() {
    using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return 0;
    constexpr ULONG kSystemHandleInformation = 16;
    constexpr LONG kInfoLengthMismatch = LONG(0xC0000004);
    // The buffer starts at 1 MiB and doubles on each length mismatch (1, 2, 4 MiB, ...) until the
    // list fits; `needed` is not used.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ULONG needed = 0;
        const LONG status =
            query(kSystemHandleInformation, buffer.data(), ULONG(buffer.size()), &needed);
        if (status == kInfoLengthMismatch) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0) return 0;
        break;
    }
    // The buffer opens with the entry count, and the entries start after a pointer-sized header.
    const ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
    const auto* entries = reinterpret_cast<const SystemHandle*>(buffer.data() + sizeof(ULONG_PTR));
    long mine = 0;
    for (ULONG i = 0; i < count; ++i) mine += entries[i].process == GetCurrentProcessId();
    return mine;
}

// Counts the slots with a non-zero type among the first 0x10000 entries of the table whose address
// the PEB holds. It returns 0 when that address is null.
long GdiHandleTableEntries() {
    struct Entry {
        std::uint64_t object;
        std::uint32_t owner;
        std::uint16_t unique;
        std::uint8_t type, flags;
        std::uint64_t user;
    };
    constexpr std::size_t kGdiSharedHandleTable = 0xF8;  // in the x64 PEB
    const auto* peb = reinterpret_cast<const char*>(NtCurrentTeb()->ProcessEnvironmentBlock);
    const auto* table = *reinterpret_cast<const Entry* const*>(peb + kGdiSharedHandleTable);
    if (!table) return 0;
    long used = 0;
    for (int i = 0; i < 0x10000; ++i) used += table[i].type != 0;
    return used;
}

// Counts this process's top-level windows and every child window under them. Children are counted
// without checking their owning process.
long WindowsOfThisProcess() {
    long count = 0;
    const auto visit = [](HWND window, LPARAM param) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process != GetCurrentProcessId()) return TRUE;
        auto* n = reinterpret_cast<long*>(param);
        ++*n;
        EnumChildWindows(
            window, [](HWND, LPARAM p) -> BOOL { return ++*reinterpret_cast<long*>(p), TRUE; },
            param);
        return TRUE;
    };
    EnumWindows(visit, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Private bytes stay 0 if GetProcessMemoryInfo fails. Each other figure falls back only when the
// system reports 0, so a real count of 0 also leads to the fallback.
Usage Measure() {
    Usage usage;
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(),
                             reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory))
        usage.privateBytes =
            std::int64_t(memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage);
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    usage.handles = handles ? long(handles) : HandlesInSystemTable();
    const long gdi = long(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
    usage.gdiObjects = gdi ? gdi : GdiHandleTableEntries();
    const long user = long(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
    usage.userObjects = user ? user : WindowsOfThisProcess();
    return usage;
}

void PrintUsage(const char* when, const Usage& u, long long draws, double seconds) {
    std::printf("%-9s t=%6.1fs draws=%-7lld private=%7.2f MB handles=%-4ld gdi=%-4ld user=%ld\n",
                when, seconds, draws, double(u.privateBytes) / (1024.0 * 1024.0), u.handles,
                u.gdiObjects, u.userObjects);
    std::fflush(stdout);
}

// Runs as the unhandled-exception filter. It prints the code and address and ends the process with
// 3, which keeps a crash apart from 1 (failed checks) and 2 (bad usage or no plug-in).
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    std::printf("CRASH: exception 0x%08lX at %p\n", info->ExceptionRecord->ExceptionCode,
                info->ExceptionRecord->ExceptionAddress);
    std::fflush(stdout);
    ExitProcess(3);
}

// Both instance sections get the same keys. Alternating `variant` flips the label colour, label
// text and outline colour, so every rewrite changes what a draw must show.
std::string SettingsText(bool variant, char drive) {
    const std::string keys = std::string("LabelColor=") + (variant ? "$000000FF" : "clWhite") +
                             "\r\nLabelText=" + (variant ? "$rgb.$lb$rp.%" : "$rgb.") +
                             "\r\nOutlineColor=" + (variant ? "clNavy" : "$00A6671A") +
                             "\r\nDrive=" + drive +
                             "\r\nUpdate=1\r\nCommand=\r\nDockletCaption=$rgb. of $tgb. GB\r\n";
    return "[Spacegauge1]\r\n" + keys + "[Spacegauge2]\r\n" + keys;
}

// Replaces the whole file at once, as editors save, so a read sees the old or the new text.
bool ReplaceFileContent(const std::string& path, const std::string& content) {
    // The temporary file sits beside the target, so the move is a rename within one folder.
    const std::string temporary = path + ".soak";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out) return false;
    }
    // Up to 50 tries 2 ms apart, about 100 ms, give a reader time to release the file. After that
    // the temporary is removed and the rewrite counts as refused.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
        Sleep(2);
    }
    DeleteFileA(temporary.c_str());
    return false;
}

// The host's surroundings changing while it draws: the settings file every 200 ms and the
// volume's free space every few seconds, on a thread of their own.
class Surroundings {
  public:
    // The first settings are written before the thread starts, so the plug-in's first read already
    // finds them. The original figures are taken only for a given volume, and only if
    // GetDiskFreeSpaceEx succeeds.
    Surroundings(std::string settingsPath, char volume)
        : settingsPath_(std::move(settingsPath)), volume_(volume) {
        ReplaceFileContent(settingsPath_, SettingsText(false, Drive()));
        if (volume_) {
            ULARGE_INTEGER free{}, total{};
            if (GetDiskFreeSpaceExA(Root().c_str(), &free, &total, nullptr)) {
                originalTotal_ = std::int64_t(total.QuadPart);
                originalFree_ = std::int64_t(free.QuadPart);
            }
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~Surroundings() { Stop(); }
    Surroundings(const Surroundings&) = delete;
    Surroundings& operator=(const Surroundings&) = delete;

    // Calling this a second time does nothing. The original figures are written back only after
    // the join, so the thread cannot overwrite them afterwards.
    void Stop() {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
        if (originalTotal_ > 0) WriteFigures(originalTotal_, originalFree_);
    }
    char Drive() const { return volume_ ? volume_ : 'c'; }
    long rewrites() const { return rewrites_; }
    long failedRewrites() const { return failedRewrites_; }
    long figureChanges() const { return figureChanges_; }

  private:
    std::string Root() const { return std::string(1, volume_) + ":\\"; }

    // Writes total and free as two decimal numbers separated by a space, into "figures" at the
    // volume's root.
    void WriteFigures(std::int64_t total, std::int64_t free) {
        std::ofstream out(Root() + "figures", std::ios::binary | std::ios::trunc);
        out << total << ' ' << free;
    }

    void Run() {
        bool variant = false;
        // The next change is scheduled by adding kFiguresMs to the previous deadline, not to the
        // current time, so slow rewrites do not make the 3 s cadence drift.
        ULONGLONG nextFigures = GetTickCount64() + kFiguresMs;
        std::int64_t step = 0;
        while (!stop_) {
            Sleep(kRewriteMs);
            variant = !variant;
            if (ReplaceFileContent(settingsPath_, SettingsText(variant, Drive())))
                ++rewrites_;
            else
                ++failedRewrites_;
            if (originalTotal_ > 0 && GetTickCount64() >= nextFigures) {
                nextFigures += kFiguresMs;
                // Free space walks through 37 values, each a whole number of 4096-byte units.
                step = (step + 1) % 37;
                // Dividing by 4096 before scaling keeps the result a multiple of 4096. For a 100
                // GiB total at step 5: 26214400 * 5 / 37 = 3542486, times 4096 gives 14510022656
                // bytes free. Step 0 gives 0.
                WriteFigures(originalTotal_, originalTotal_ / 4096 * step / 37 * 4096);
                ++figureChanges_;
            }
        }
    }

    const std::string settingsPath_;
    const char volume_;
    // Set before the thread starts and read again only after the join, so these need not be
    // atomic.
    std::int64_t originalTotal_ = 0;
    std::int64_t originalFree_ = 0;
    std::atomic<bool> stop_{false};
    // Incremented by Run's thread while the main thread reads them for the report.
    std::atomic<long> rewrites_{0};
    std::atomic<long> failedRewrites_{0};
    std::atomic<long> figureChanges_{0};
    std::thread thread_;
};

// Returns false for an unknown argument, a flag with no value, or a non-positive `--seconds`; atoi
// turns text that is not a number into 0. `--volume` keeps only the first character, without
// checking it.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            options.seconds = std::atoi(argv[++i]);
        } else if (arg == "--volume" && i + 1 < argc) {
            options.volume = argv[++i][0];
        } else if (arg == "--unmasked-fp") {
            options.unmaskedFloatingPoint = true;
        } else {
            return false;
        }
    }
    return options.seconds > 0;
}

int Run(const Options& options) {
    GdiplusSession gdiplus;
    MessageBoxWatcher boxes;
    ReferenceHost host;
    // The constructor has already loaded the plug-in, so it is unloaded and loaded again for the
    // unmasked setting to apply to that load.
    if (options.unmaskedFloatingPoint) {
        host.Unload();
        host.SetUnmaskedFloatingPoint(true);
        host.Load();
    }
    if (!host.loaded()) {
        std::printf("FAIL: cannot load the plug-in\n");
        return 2;
    }
    const std::string settingsPath = ToUtf8(ReferenceHost::PluginFolder()) + "settings.ini";
    // Created before Initialize, so the settings file exists by the time the plug-in first reads
    // it.
    Surroundings surroundings(settingsPath, options.volume);
    std::printf("soak: %d s, drive %c%s, settings rewritten every %lu ms\n", options.seconds,
                surroundings.Drive(),
                options.unmaskedFloatingPoint ? ", FP exceptions unmasked" : "", kRewriteMs);

    const ULONGLONG begin = GetTickCount64();
    const auto elapsed = [begin] { return double(GetTickCount64() - begin) / 1000.0; };
    int failures = 0;
    // Every failure is counted, but only the first ten are printed.
    const auto fail = [&failures](const char* what) {
        if (++failures <= 10) std::printf("FAIL: %s\n", what);
    };

    if (!host.Initialize().ok()) fail("Q_Initialization returned false");
    host.SetInstance(1, 1);
    host.SetInstance(2, 2);
    if (!host.Create(1).ok()) fail("Q_OnCreate returned false");
    const Usage start = Measure();
    PrintUsage("start", start, 0, elapsed());

    long long draws = 0, redrawRequests = 0, unknownRedraws = 0, recreations = 0;
    // Drains the logged service calls. A redraw request naming any instance other than 1 or 2
    // counts as unknown.
    const auto checkCalls = [&] {
        for (const ServiceCall& call : host.TakeCalls()) {
            if (call.service != "HostRequestRedraw") continue;
            ++redrawRequests;
            if (call.id != 1 && call.id != 2) ++unknownRedraws;
        }
    };
    // Warm-up: caches of the system's libraries fill during the first seconds.
    const double warmUpSeconds = options.seconds < 100 ? options.seconds / 10.0 : 10.0;
    // Warm-up is a tenth of runs under 100 s (6 s of a 60 s run), otherwise 10 s. Growth is
    // measured from that point, not from the start.
    bool warmedUp = false;
    Usage warm;
    long long warmDraws = 0;
    const ULONGLONG deadline = begin + ULONGLONG(options.seconds) * 1000;
    ULONGLONG nextRecreate = begin + kRecreateMs;
    while (GetTickCount64() < deadline) {
        HandlerResult result;
        {
            HostBitmap bitmap = host.Draw(1, &result);
            if (!result.ok()) fail("Q_OnDraw returned false");
            if (!bitmap) fail("Q_OnDraw left no bitmap");
        }
        ++draws;
        // Serves the redraw requests that arrived since the last draw.
        host.Pump(1);
        // The next creation is scheduled from the previous deadline, so after a long stall the
        // missed creations follow on later passes through the loop.
        if (GetTickCount64() >= nextRecreate) {
            nextRecreate += kRecreateMs;
            if (!host.Create(2).ok()) fail("Q_OnCreate of instance 2 returned false");
            ++recreations;
        }
        // Drains the call log every 256 draws instead of after every draw.
        if (draws % 256 == 0) checkCalls();
        if (!warmedUp && elapsed() >= warmUpSeconds) {
            warmedUp = true;
            warm = Measure();
            warmDraws = draws;
            PrintUsage("warm-up", warm, draws, elapsed());
        }
    }
    // Stopped before the file is deleted, so no rewrite brings it back; this also restores the
    // volume's figures.
    surroundings.Stop();
    DeleteFileA(settingsPath.c_str());  // the next user of the folder starts from defaults
    // Lets the last requests come in before the final count.
    host.Pump(50);
    checkCalls();
    // Taken before finalization, so the growth check compares two snapshots taken with the
    // instance alive.
    const Usage end = Measure();
    PrintUsage("end", end, draws, elapsed());
    if (!host.Finalize().ok()) fail("Q_Finalization returned false");
    host.Unload();
    checkCalls();
    // Compared with `start` for handles only, with the same 50 of slack.
    const Usage unloaded = Measure();
    PrintUsage("unloaded", unloaded, draws, elapsed());

    const double seconds = elapsed();
    std::printf(
        "draws %lld (%.1f/s), redraws served %d, redraw requests %lld, instance 2 created %lld "
        "times\nsettings rewrites %ld (%ld refused), volume figure changes %ld, message boxes "
        "%zu\n",
        draws, double(draws) / seconds, host.redrawsServed(), redrawRequests, recreations + 1,
        surroundings.rewrites(), surroundings.failedRewrites(), surroundings.figureChanges(),
        boxes.Boxes().size());
    std::printf(
        "growth after warm-up (%lld draws): private %+.2f MB, handles %+ld, gdi %+ld, "
        "user %+ld\n",
        draws - warmDraws, double(end.privateBytes - warm.privateBytes) / (1024.0 * 1024.0),
        end.handles - warm.handles, end.gdiObjects - warm.gdiObjects,
        end.userObjects - warm.userObjects);

    if (unknownRedraws > 0) fail("a redraw request named an instance the host never created");
    for (const SeenBox& box : boxes.Boxes())
        std::printf("message box \"%s\": %s\n", box.caption.c_str(), box.text.c_str());
    if (!boxes.Boxes().empty()) fail("message boxes appeared");
    for (const FloatingPointFault& f : host.FloatingPointFaults())
        std::printf("floating-point exception 0x%08lX in %s during %s\n", f.code, f.module.c_str(),
                    f.during.c_str());
    if (!host.FloatingPointFaults().empty()) fail("floating-point exceptions");
    if (!warmedUp) fail("the run ended before warm-up");
    if (end.privateBytes - warm.privateBytes > kMaxPrivateGrowth)
        fail("private bytes grew beyond 20 MB");
    if (end.handles - warm.handles > kMaxHandleGrowth) fail("handles grew beyond 50");
    if (end.gdiObjects - warm.gdiObjects > kMaxGuiObjectGrowth ||
        end.userObjects - warm.userObjects > kMaxGuiObjectGrowth)
        fail("GDI or USER objects grew beyond 50");
    if (unloaded.handles > start.handles + kMaxHandleGrowth)
        fail("handles left behind after unloading");
    // Exits with 0 when nothing failed and 1 otherwise.
    std::printf("%s\n", failures == 0 ? "soak: OK" : "soak: FAILED");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Installed first, so a crash during parsing or loading is reported too.
    SetUnhandledExceptionFilter(&ReportCrash);
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // figures reach a pipe as they are printed
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: soak.exe [--seconds N] [--volume LETTER] [--unmasked-fp]\n");
        return 2;
    }
    return Run(options);
}
