#include "label/disk_query.h"

#include <map>
#include <memory>
#include <optional>

#include "label/cluster_space.h"
#include "label/volume_path.h"
#include "win32/background_worker.h"
#include "win32/error_mode.h"
#include "win32/exception.h"
#include "win32/message_wait.h"
#include "win32/scoped_handles.h"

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

struct Answer {
    bool ok = false;
    std::int64_t total = 0;
    std::int64_t free = 0;
    bool operator==(const Answer&) const = default;
};

struct Query {
    ScopedHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    Answer answer;          // guarded by g_lock
    bool finished = false;  // guarded by g_lock
};

struct Volume {
    std::shared_ptr<Query> outstanding;
    bool givenUp = false;              // a caller stopped waiting for `outstanding`
    std::optional<Answer> last;        // the latest answer
    std::optional<Answer> takenLater;  // what callers took while `outstanding` was late
    std::uint32_t corrections = 0;
};

CriticalSection g_lock;
std::map<std::string, Volume>& Volumes() {  // guarded by g_lock
    static std::map<std::string, Volume> volumes;
    return volumes;
}

// One entry per volume, whatever the letter case of the path.
Volume& VolumeOf(const std::string& directory) {
    std::string key = directory;
    CharUpperBuffA(key.data(), static_cast<DWORD>(key.size()));
    return Volumes()[key];
}

void Finish(const std::string& directory, const std::shared_ptr<Query>& query,
            const Answer& answer) {
    ScopedLock hold(g_lock);
    query->answer = answer;
    query->finished = true;
    Volume& volume = VolumeOf(directory);
    volume.last = answer;
    if (volume.takenLater && *volume.takenLater != answer) ++volume.corrections;
    volume.takenLater.reset();
    if (volume.outstanding == query) {
        volume.outstanding.reset();
        volume.givenUp = false;
    }
    SetEvent(query->done.get());
}

void RunQuery(const std::string& directory, const std::shared_ptr<Query>& query) {
    Answer answer;
    {
        const CriticalErrorBoxesOff quiet;
        ULARGE_INTEGER freeToCaller{};
        ULARGE_INTEGER totalBytes{};
        answer.ok = diskFreeSpaceEx(directory.c_str(), &freeToCaller, &totalBytes, nullptr) != 0;
        if (answer.ok) {
            answer.total = static_cast<std::int64_t>(totalBytes.QuadPart);
            answer.free = static_cast<std::int64_t>(freeToCaller.QuadPart);
        }
    }
    Finish(directory, query, answer);
}

// The volume's outstanding query, started when there is none; and whether to wait for it.
std::shared_ptr<Query> OutstandingQuery(const std::string& directory, bool& wait) {
    std::shared_ptr<Query> query;
    {
        ScopedLock hold(g_lock);
        Volume& volume = VolumeOf(directory);
        wait = !volume.givenUp;
        if (volume.outstanding) return volume.outstanding;
        query = std::make_shared<Query>();
        volume.outstanding = query;
    }
    try {
        if (!query->done) throw Exception("Unable to create an event.");
        RunInBackground("volume " + directory, [directory, query] { RunQuery(directory, query); });
    } catch (const std::exception&) {
        Finish(directory, query, Answer{});  // no thread: as if the query had failed
    }
    return query;
}

}  // namespace

bool QueryDiskSpace(const std::string& path, std::int64_t& total, std::int64_t& free,
                    const QueryPatience& patience) {
    const std::string directory = QueryDirectory(path);
    bool wait = false;
    const std::shared_ptr<Query> query = OutstandingQuery(directory, wait);
    if (wait) WaitDispatchingSent(query->done.get(), patience.milliseconds, patience.cancel);
    Answer answer;
    {
        ScopedLock hold(g_lock);
        if (query->finished) {
            answer = query->answer;
        } else {
            Volume& volume = VolumeOf(directory);
            if (volume.outstanding == query) volume.givenUp = true;
            answer = volume.last.value_or(Answer{});
            volume.takenLater = answer;
        }
    }
    if (!answer.ok) return false;
    total = answer.total;
    free = answer.free;
    return true;
}

std::uint32_t LateAnswerCorrections(const std::string& path) {
    const std::string directory = QueryDirectory(path);
    ScopedLock hold(g_lock);
    return VolumeOf(directory).corrections;
}

char DecimalSeparator() {
    return decimalSeparator;
}

}  // namespace spacegauge
