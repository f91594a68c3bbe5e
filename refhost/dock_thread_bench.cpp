// How long the dock's thread is held by the plug-in when drives and pictures are slow: a draw
// with the icon on a share that answers after 6 s, a draw with a 6000 x 4000 photo as the icon
// (first and later), a click with the command on that share, a minute of a drive that answers
// every query after 0.6 s with bytes that change a little (the redraw requests it brings and
// the longest draw), a draw on a drive known to be slow, and draws of a prompt drive. The share
// stalls only the calling thread (slow_share.h), as on Windows. Then draws on a share that answers
// every call after 350 ms (the drive alone; the drive and the icon), a zooming dock drawing the
// photo at eight sizes in a row, and the threads one stalled share holds.
// Not a test: nothing here passes or fails. It shares the plug-in folder (and its settings
// file) with wine_tests, so run it alone: scripts/bench.sh.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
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
        host.Finalize();
        host.Unload();
        // A query still stalled holds the library; the next scenario wants a fresh one.
        for (int i = 0; i < 400 && GetModuleHandleW(L"Spacegauge.dll"); ++i) Sleep(50);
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
    ReferenceHost host;
};

}  // namespace

int main() {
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
    DeleteFileW(photo.c_str());
    DeleteFileW((share + L"icon.png").c_str());
    DeleteFileW((share + L"click_recorder.exe").c_str());
    DeleteFileW((share + L"click_recorder.log").c_str());
    DeleteFileW((ReferenceHost::PluginFolder() + L"settings.ini").c_str());
    return 0;
}
