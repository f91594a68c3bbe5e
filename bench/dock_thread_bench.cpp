// How long the dock's thread is held by the plug-in when drives and pictures are slow: a draw
// with the icon on a share that answers after 6 s, a draw with a 6000 x 4000 photo as the icon
// (first and later), a click with the command on that share, a minute of a drive that answers
// every query after 0.6 s with bytes that change a little (the redraw requests it brings and
// the longest draw), a draw on a drive known to be slow, and draws of a prompt drive. The share
// stalls only the calling thread (slow_share.h), as on Windows. Then draws on a share that answers
// every call after 350 ms (the drive alone; the drive and the icon), a zooming dock drawing the
// photo at eight sizes in a row, and the threads one stalled share holds. Then what ends with a
// session and what a late answer may cause: the redraw requests of 20 s on a 300 ms share whose
// figures change at every answer and on a prompt one doing the same, Q_Finalization while a
// refresh thread's request waits for a lock the dock holds, three clicks on a 2.5 s share and
// then finalization, a zoom 128 -> 300 -> 520 px with the icon on a 1.5 s share, and the first
// draw with the icon on a stalled share (what each draw shows, told by its colours).
// Not a test: nothing here passes or fails. It shares the plug-in folder (and its settings
// file) with wine_tests, so run it alone: scripts/bench.sh.
//
//   dock_thread_bench.exe [--dll PATH]   loads the plug-in from PATH (default: the one staged
//                                        beside this program), for a before-and-after run
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "host_harness.h"
#include "msgbox_watcher.h"
#include "png_writer.h"
#include "slow_share.h"

namespace {

using refhost::Median;
using refhost::Milliseconds;
using refhost::ReferenceHost;

constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;
constexpr DWORD kLockBoundMs = 20000;  // a call with the dock's lock held that takes longer hangs

std::wstring g_dll = ReferenceHost::PluginFolder() + L"Spacegauge.dll";

// Threads of this process now.
int ThreadCount() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

std::wstring Folder(const wchar_t* name) {
    const std::wstring folder = ReferenceHost::HostFolder() + name + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void WriteSettings(const std::string& text) {
    std::ofstream(refhost::ToUtf8(ReferenceHost::PluginFolder()) + "settings.ini",
                  std::ios::binary | std::ios::trunc)
        << text;
}

bool WritePicture(const std::wstring& path, int width, int height) {
    refhost::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.argb.resize(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.argb[std::size_t(y) * width + x] = 0xFF000000u |
                                                      std::uint32_t(x * 255 / width) << 16 |
                                                      std::uint32_t(y * 255 / height) << 8;
    return refhost::SavePng(refhost::BitmapFromPixels(pixels).get(), path);
}

// Waits until the library has left the process, at most `milliseconds`: a scenario after one
// whose calls were stalled wants a fresh one, not one whose workers still empty their queues.
bool LibraryLeaves(DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds && GetModuleHandleW(L"Spacegauge.dll");
         waited += 50)
        Sleep(50);
    return GetModuleHandleW(L"Spacegauge.dll") == nullptr;
}

// One plug-in, loaded, initialised and with instance 1 created, for one scenario.
struct Docklet {
    explicit Docklet(const std::string& settings, char share = 0, const std::wstring& folder = {},
                     DWORD delayMs = 0) {
        WriteSettings(settings);
        if (share) host.SetSlowShare(share, folder, delayMs);
        host.Initialize();
        host.SetInstance(1, 1);
        host.Create(1);
    }
    ~Docklet() {
        if (host.initialized()) host.Finalize();
        host.Unload();
        // A query still stalled holds the library; the next scenario wants a fresh one.
        LibraryLeaves(20000);
    }
    double Draw() {
        return Milliseconds([&] { host.Draw(1); });
    }
    // Draws the way a dock does now and then, serving redraw requests in between: the first
    // draw, then the median of the later ones.
    std::pair<double, double> DrawsApart(int count, DWORD apartMs) {
        const double first = Draw();
        std::vector<double> later;
        for (int i = 1; i < count; ++i) {
            host.Pump(apartMs);
            later.push_back(Draw());
        }
        return {first, Median(later)};
    }
    refhost::MessageBoxWatcher boxes;
    ReferenceHost host{g_dll};
};

// What a draw shows, told by the colour at the centre of the icon's place: the red test
// picture, nothing (transparent), or something else, which is the default icon when the
// label is empty.
const char* Shows(const refhost::HostBitmap& bitmap) {
    if (!bitmap) return "no bitmap";
    const refhost::Pixels pixels = refhost::ReadPixels(bitmap.get());
    const std::uint32_t centre = pixels.at(pixels.width / 2, pixels.height / 4);
    if (centre >> 24 == 0) {
        const bool empty = std::all_of(pixels.argb.begin(), pixels.argb.end(),
                                       [](std::uint32_t argb) { return argb >> 24 == 0; });
        return empty ? "nothing" : "the default icon";
    }
    const int red = int(centre >> 16 & 0xFF), green = int(centre >> 8 & 0xFF),
              blue = int(centre & 0xFF);
    return red > 200 && green < 60 && blue < 60 ? "the picture" : "the default icon";
}

bool WriteRed(const std::wstring& path, int side) {
    refhost::Pixels pixels;
    pixels.width = pixels.height = side;
    pixels.argb.assign(std::size_t(side) * side, 0xFFFF0000u);
    return refhost::SavePng(refhost::BitmapFromPixels(pixels).get(), path);
}

std::size_t RequestsFor(const ReferenceHost& host, refhost::InstanceId id) {
    std::size_t n = 0;
    for (const refhost::ServiceCall& call : host.CallsOf("HostRequestRedraw")) n += call.id == id;
    return n;
}

}  // namespace

// The redraw requests and draws of 20 s on a share whose figures change at every answer, for
// a polite dock that draws twice a second apart (shown, then repainted), then whenever it is
// asked; Update is an hour. A draw on a drive known to be slow shows the figures kept and asks
// again, so the second draw is the one whose late answer differs from what it showed.
void ChangingFiguresFor20Seconds(const std::wstring& share, DWORD delayMs) {
    Docklet d("[Spacegauge1]\r\nDrive=s\r\nLabelText=$rgb.\r\nUpdate=3600\r\nCommand=\r\n", 'S',
              share, delayMs);
    d.host.slowShare()->SetFigures(100 * kGiB, 50 * kGiB, 512LL * 1024 * 1024);
    d.Draw();
    d.host.Pump(1000);
    d.Draw();
    d.host.Pump(20000);
    std::printf(
        "20 s of a %s whose figures change at every answer (Update=3600, two draws first): %zu "
        "redraw requests, %d draws asked for\n",
        delayMs ? "300 ms share" : "prompt drive", RequestsFor(d.host, 1), d.host.redrawsServed());
}

// Q_Finalization while the dock holds the lock its redraw service takes, with a refresh
// thread's request waiting for it.
void FinalizationWithTheDocksLockHeld() {
    Docklet d("[Spacegauge1]\r\nUpdate=1\r\nCommand=\r\n");
    d.host.TakeRedrawLock();
    bool waiting = false;
    for (int round = 0; round < 12 && !waiting; ++round) {
        WriteSettings("[Spacegauge1]\r\nUpdate=1\r\nCommand=\r\nLabelText=round " +
                      std::to_string(round) + "\r\n");
        d.host.Draw(1);
        waiting = d.host.WaitForRequestInFlight(1500);
    }
    if (!waiting) {
        d.host.ReleaseRedrawLock();
        std::printf("Q_Finalization with the dock's lock held: no request came to wait for it\n");
        return;
    }
    const refhost::LockedCallRecord locked =
        d.host.CallHoldingRedrawLock(refhost::NestedCall::Finalize, 1, kLockBoundMs);
    if (locked.hung)
        std::printf(
            "Q_Finalization with the dock's lock held: hung (the lock released after %lu s, it "
            "returned after %.0f ms)\n",
            kLockBoundMs / 1000, locked.call.milliseconds);
    else
        std::printf("Q_Finalization with the dock's lock held: %.1f ms\n",
                    locked.call.milliseconds);
}

// Three clicks 100 ms apart on a command whose share answers after 2.5 s, then finalization
// and unloading: the shell calls made until the library has left, and those that started
// after Q_Finalization had returned.
void ClicksThenFinalization(const std::wstring& share) {
    Docklet d("[Spacegauge1]\r\nCommand=!!S:\\click_recorder.exe!! bench\r\n", 'S', share, 2500);
    d.host.Draw(1);
    for (int click = 0; click < 3; ++click) {
        d.host.Click(0);
        d.host.Pump(100);
    }
    d.host.Finalize();
    const auto finalized = std::chrono::steady_clock::now();
    d.host.Unload();
    LibraryLeaves(30000);
    int launches = 0, after = 0;
    for (const refhost::ShareTouch& touch : d.host.slowShare()->Touches()) {
        if (touch.function.rfind("ShellExecute", 0) != 0) continue;
        ++launches;
        after += touch.entered > finalized;
    }
    std::printf(
        "three clicks on a 2.5 s share, then finalization: %d launched, %d of them started after "
        "Q_Finalization returned\n",
        launches, after);
}

// A zooming dock with the icon on a share that answers after 1.5 s: the first draw at 128 px,
// then 128 px once the picture has come, then 300 and 520 px.
void ZoomOnASlowShare(const std::wstring& share) {
    Docklet d("[Spacegauge1]\r\nIconSource=S:\\zoom.png\r\nLabelText=\r\nCommand=\r\n", 'S', share,
              1500);
    std::printf("zoom with the icon on a 1.5 s share:");
    refhost::HostBitmap drawn;
    double ms = Milliseconds([&] { drawn = d.host.Draw(1); });
    std::printf(" 128 px first: %s %.1f ms;", Shows(drawn), ms);
    for (int i = 0; i < 100 && std::string(Shows(drawn)) != "the picture"; ++i) {
        d.host.Pump(100);
        ms = Milliseconds([&] { drawn = d.host.Draw(1); });
    }
    std::printf(" 128 px: %s %.1f ms;", Shows(drawn), ms);
    for (const int size : {300, 520}) {
        d.host.SetInstance(1, 1, {0, 0, size, size});
        ms = Milliseconds([&] { drawn = d.host.Draw(1); });
        std::printf(" %d px: %s %.1f ms;", size, Shows(drawn), ms);
    }
    std::printf("\n");
}

// The first draw with the icon on a share that does not answer, and what the next 3 s bring.
void FirstDrawOnAStalledShare(const std::wstring& share) {
    Docklet d("[Spacegauge1]\r\nIconSource=S:\\zoom.png\r\nLabelText=\r\nCommand=\r\n", 'S', share,
              8000);
    refhost::HostBitmap first;
    const double ms = Milliseconds([&] { first = d.host.Draw(1); });
    const std::string shows = Shows(first);
    d.host.Pump(3000);
    std::printf(
        "first draw with the icon on a stalled share: %s (%.1f ms); redraw requests in the "
        "next 3 s: %zu\n",
        shows.c_str(), ms, RequestsFor(d.host, 1));
}

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--dll") g_dll = refhost::FromUtf8(argv[++i]);
    if (GetFileAttributesW(g_dll.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "dock_thread_bench: no plug-in at %s\n",
                     refhost::ToUtf8(g_dll).c_str());
        return 2;
    }
    std::printf("plug-in: %s\n", refhost::ToUtf8(g_dll).c_str());
    refhost::GdiplusSession gdiplus;
    const std::wstring share = Folder(L"bench_share");
    WritePicture(share + L"icon.png", 64, 64);
    CopyFileW((ReferenceHost::HostFolder() + L"click_recorder.exe").c_str(),
              (share + L"click_recorder.exe").c_str(), FALSE);
    const std::wstring photo = Folder(L"bench_photo") + L"photo.png";
    std::printf("writing a 6000 x 4000 picture...\n");
    WritePicture(photo, 6000, 4000);

    {
        Docklet d("[Spacegauge1]\r\nIconSource=S:\\icon.png\r\nCommand=\r\n", 'S', share, 6000);
        const double first = d.Draw();
        const double again = d.Draw();
        std::printf("draw with the icon on a 6 s share: %.1f ms, the next draw %.1f ms\n", first,
                    again);
    }
    {
        Docklet d("[Spacegauge1]\r\nIconSource=" + refhost::ToUtf8(photo) + "\r\nCommand=\r\n");
        const double first = d.Draw();
        std::vector<double> later;
        for (int i = 0; i < 10; ++i) later.push_back(d.Draw());
        std::printf(
            "draw with a 6000 x 4000 picture as the icon: first %.1f ms, later median "
            "%.1f ms (slowest %.1f ms)\n",
            first, Median(later), *std::max_element(later.begin(), later.end()));
    }
    {
        Docklet d("[Spacegauge1]\r\nCommand=!!S:\\click_recorder.exe!! bench\r\n", 'S', share,
                  6000);
        d.host.Draw(1);
        const double click = Milliseconds([&] { d.host.Click(0); });
        std::printf("click with the command on a 6 s share: %.1f ms\n", click);
    }
    {
        Docklet d("[Spacegauge1]\r\nDrive=s\r\nLabelText=$up%\r\nUpdate=60\r\nCommand=\r\n", 'S',
                  share, 600);
        d.host.slowShare()->SetFigures(100 * kGiB, 50 * kGiB, 4096);
        d.host.ClearCalls();
        std::vector<double> draws;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            draws.push_back(d.Draw());  // a dock repaints now and then
            d.host.Pump(1000);          // and serves every request it gets
        }
        // The draws the dock made when asked, too.
        const std::vector<double>& asked = d.host.servedDrawTimes();
        draws.insert(draws.end(), asked.begin(), asked.end());
        const auto held =
            std::count_if(draws.begin(), draws.end(), [](double ms) { return ms > 100; });
        std::printf(
            "60 s of a 0.6 s drive whose bytes change: %zu redraw requests, longest draw "
            "%.1f ms, %d of %zu draws over 100 ms\n",
            d.host.CallsOf("HostRequestRedraw").size(),
            *std::max_element(draws.begin(), draws.end()), int(held), draws.size());
        std::printf("draw on a drive known to be slow: %.1f ms\n", d.Draw());
    }
    {
        Docklet d("[Spacegauge1]\r\nDrive=c\r\nCommand=\r\n");
        std::vector<double> draws;
        for (int i = 0; i < 40; ++i) draws.push_back(d.Draw());
        std::printf("draw with a prompt drive: median %.2f ms (fastest %.2f, slowest %.2f)\n",
                    Median(draws), *std::min_element(draws.begin(), draws.end()),
                    *std::max_element(draws.begin(), draws.end()));
    }
    for (const bool withIcon : {false, true}) {
        Docklet d(std::string("[Spacegauge1]\r\nDrive=s\r\nLabelText=$rgb.\r\n") +
                      (withIcon ? "IconSource=S:\\icon.png\r\n" : "") + "Update=60\r\nCommand=\r\n",
                  'S', share, 350);
        const auto [first, later] = d.DrawsApart(8, 300);
        std::printf("draws on a 0.35 s share, %s: first %.1f ms, later median %.1f ms\n",
                    withIcon ? "drive and icon" : "drive alone", first, later);
    }
    {
        Docklet d("[Spacegauge1]\r\nIconSource=" + refhost::ToUtf8(photo) + "\r\nCommand=\r\n");
        d.Draw();
        d.host.Pump(3000);  // the photo is in
        std::printf("a zooming dock with the 6000 x 4000 picture:");
        std::vector<double> draws;
        for (const int size : {96, 64, 128, 112, 80, 128, 96, 72}) {
            d.host.SetInstance(1, 1, {0, 0, size, size});
            draws.push_back(d.Draw());
            std::printf(" %d: %.1f ms", size, draws.back());
        }
        std::printf("; median %.1f ms, slowest %.1f ms\n", Median(draws),
                    *std::max_element(draws.begin(), draws.end()));
    }
    {
        const int before = ThreadCount();
        Docklet d(
            "[Spacegauge1]\r\nDrive=s\r\nIconSource=S:\\icon.png\r\n"
            "Command=!!S:\\click_recorder.exe!! bench\r\nUpdate=1\r\n",
            'S', share, 6000);
        const int loaded = ThreadCount();
        for (int i = 0; i < 5; ++i) {
            d.Draw();
            d.host.Click(0);
            d.host.Pump(300);
        }
        std::printf(
            "threads with one stalled share (drive, icon, clicks): %d more than with the "
            "plug-in idle\n",
            ThreadCount() - loaded);
        (void)before;
    }
    // The stalled share before may hold the library for a while yet: the calls it queued go on.
    if (!LibraryLeaves(120000)) std::printf("(the plug-in was still loaded after 2 minutes)\n");
    ChangingFiguresFor20Seconds(share, 300);
    ChangingFiguresFor20Seconds(share, 0);
    FinalizationWithTheDocksLockHeld();
    ClicksThenFinalization(share);
    WriteRed(share + L"zoom.png", 1024);
    ZoomOnASlowShare(share);
    FirstDrawOnAStalledShare(share);
    DeleteFileW((share + L"zoom.png").c_str());
    DeleteFileW(photo.c_str());
    DeleteFileW((share + L"icon.png").c_str());
    DeleteFileW((share + L"click_recorder.exe").c_str());
    DeleteFileW((share + L"click_recorder.log").c_str());
    DeleteFileW((ReferenceHost::PluginFolder() + L"settings.ini").c_str());
    return 0;
}
