#include "label/disk_query.h"

#include <windows.h>

#include "label/cluster_space.h"
#include "label/volume_path.h"
#include "win32/slow_questions.h"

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

// A question about one volume: the directory its query names, case folded.
struct VolumeKey {
    std::string directory;
    auto operator<=>(const VolumeKey&) const = default;
};

// Runs on the worker of the volume's drive.
VolumeFigures AskVolume(const VolumeKey& key) {
    ULARGE_INTEGER freeToCaller{};
    ULARGE_INTEGER totalBytes{};
    VolumeFigures figures;
    figures.ok = diskFreeSpaceEx(key.directory.c_str(), &freeToCaller, &totalBytes, nullptr) != 0;
    if (figures.ok) {
        figures.total = static_cast<std::int64_t>(totalBytes.QuadPart);
        figures.free = static_cast<std::int64_t>(freeToCaller.QuadPart);
    }
    return figures;
}

using VolumeQuestions = SlowQuestions<VolumeKey, VolumeFigures>;

// Never destroyed: a query stuck on a drive at process exit still answers into it.
VolumeQuestions& Volumes() {
    static auto* volumes = new VolumeQuestions(
        Workers(), WorkerOfPathIn(&VolumeKey::directory),
        VolumeQuestions::Answering(
            [](const VolumeKey& key, const std::shared_ptr<const VolumeFigures>&) {
                return AskVolume(key);
            }));
    return *volumes;
}

}  // namespace

struct VolumeAsking {
    VolumeQuestions::Asking questions;
};

namespace {

// One key per volume, whatever the letter case of the path.
VolumeKey KeyOf(const std::string& path) {
    return {FoldCase(QueryDirectory(path))};
}

}  // namespace

std::optional<VolumeFigures> VolumeFiguresOf(const std::string& path, const Deadline& deadline) {
    const Asked<VolumeFigures> asked = Volumes().Ask(KeyOf(path), deadline);
    if (!asked.answer) return std::nullopt;
    return *asked.answer;
}

std::shared_ptr<const VolumeAsking> AskVolumeFigures(const std::string& path) {
    return std::make_shared<const VolumeAsking>(VolumeAsking{Volumes().Begin({KeyOf(path)})});
}

std::optional<VolumeFigures> VolumeFiguresOf(const VolumeAsking& asking, const Deadline& deadline) {
    const Asked<VolumeFigures> asked = Volumes().Await(asking.questions, deadline).front();
    if (!asked.answer) return std::nullopt;
    return *asked.answer;
}

std::optional<VolumeFigures> LastVolumeFigures(const std::string& path) {
    const auto last = Volumes().Last(KeyOf(path));
    if (!last) return std::nullopt;
    return *last;
}

char DecimalSeparator() {
    return decimalSeparator;
}

}  // namespace spacegauge
