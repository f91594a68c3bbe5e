#include "label/disk_query.h"

#include <windows.h>

#include "label/cluster_space.h"
#include "label/volume_path.h"
#include "win32/error_mode.h"

namespace spacegauge {
namespace {

using DiskFreeSpaceEx = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

DiskFreeSpaceEx BindDiskFreeSpaceEx() {
    const HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    const FARPROC found = kernel32 ? GetProcAddress(kernel32, "GetDiskFreeSpaceExA") : nullptr;
    if (!found) return &DiskFreeSpaceFromClusters;
    return reinterpret_cast<DiskFreeSpaceEx>(reinterpret_cast<void*>(found));
}

char ReadDecimalSeparator() {
    char buffer[2] = {};
    // Two characters hold one separator and its NUL, so a longer separator fails the call.
    // An empty one would put a NUL into the label; it falls back as well.
    if (GetLocaleInfoA(GetThreadLocale(), LOCALE_SDECIMAL, buffer, sizeof buffer) != 2) {
        return '.';
    }
    return buffer[0];
}

// Bound while the library loads, on the loading thread, and never again.
const DiskFreeSpaceEx diskFreeSpaceEx = BindDiskFreeSpaceEx();
const char decimalSeparator = ReadDecimalSeparator();

// Never destroyed: a query stuck on a drive at process exit still answers into it.
LegacySlowQuestions& Volumes() {
    static auto* volumes = new LegacySlowQuestions;
    return *volumes;
}

// One key per volume, whatever the letter case of the path.
std::string VolumeKey(const std::string& directory) {
    return "volume " + FoldCase(directory);
}

// Runs on the volume's own worker.
VolumeFigures AskVolume(const std::string& directory) {
    const CriticalErrorBoxesOff quiet;
    ULARGE_INTEGER freeToCaller{};
    ULARGE_INTEGER totalBytes{};
    VolumeFigures figures;
    figures.ok = diskFreeSpaceEx(directory.c_str(), &freeToCaller, &totalBytes, nullptr) != 0;
    if (figures.ok) {
        figures.total = static_cast<std::int64_t>(totalBytes.QuadPart);
        figures.free = static_cast<std::int64_t>(freeToCaller.QuadPart);
    }
    return figures;
}

}  // namespace

bool QueryDiskSpace(const std::string& path, std::int64_t& total, std::int64_t& free,
                    const Patience& patience) {
    const std::string directory = QueryDirectory(path);
    const std::string key = VolumeKey(directory);
    const LegacyAsked<VolumeFigures> asked = Volumes().Ask(
        Question<VolumeFigures>{key, key, [directory] { return AskVolume(directory); }}, patience);
    if (!asked.answer || !asked.answer->ok) return false;
    total = asked.answer->total;
    free = asked.answer->free;
    return true;
}

VolumeFigures LastVolumeFigures(const std::string& path) {
    const auto last = Volumes().Last<VolumeFigures>(VolumeKey(QueryDirectory(path)));
    return last ? *last : VolumeFigures{};
}

std::uint32_t LateVolumeAnswers(const std::string& path) {
    return Volumes().LateAnswers(VolumeKey(QueryDirectory(path)));
}

char DecimalSeparator() {
    return decimalSeparator;
}

}  // namespace spacegauge
