#include "dialog/drive_info.h"

#include <objbase.h>
#include <shellapi.h>
#include <winnetwk.h>

#include <map>
#include <memory>
#include <optional>

#include "win32/background_worker.h"
#include "win32/error_mode.h"
#include "win32/exception.h"
#include "win32/message_wait.h"
#include "win32/scoped_handles.h"

namespace spacegauge {
namespace {

struct Answer {
    UINT type = DRIVE_UNKNOWN;
    std::string detail;
    std::shared_ptr<ScopedIcon> icon;  // shared by the answers kept and handed out
};

struct Question {
    ScopedHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    bool finished = false;  // guarded by g_lock
};

struct Drive {
    std::shared_ptr<Question> outstanding;
    std::optional<Answer> last;
};

CriticalSection g_lock;
std::map<char, Drive>& Drives() {  // guarded by g_lock
    static std::map<char, Drive> drives;
    return drives;
}

std::string VolumeLabel(const char* root) {
    char label[MAX_PATH + 1] = "";
    const BOOL known =
        GetVolumeInformationA(root, label, sizeof(label), nullptr, nullptr, nullptr, nullptr, 0);
    return known ? label : "";
}

std::string ShareName(const char* device) {
    char share[MAX_PATH + 1] = "";
    DWORD size = sizeof(share);
    return WNetGetConnectionA(device, share, &size) == NO_ERROR ? share : "";
}

// Everything the drive box wants to know of one drive; runs on the question's own thread.
Answer AskDrive(char letter) {
    const CriticalErrorBoxesOff quiet;
    const char root[] = {letter, ':', '\\', '\0'};
    const char device[] = {letter, ':', '\0'};
    Answer answer;
    answer.type = GetDriveTypeA(root);
    if (answer.type == DRIVE_UNKNOWN || answer.type == DRIVE_NO_ROOT_DIR) return answer;
    if (answer.type == DRIVE_REMOTE) {
        answer.detail = ShareName(device);
    } else if (answer.type != DRIVE_REMOVABLE) {
        answer.detail = VolumeLabel(root);
    }
    // The shell wants COM on the thread that asks it for icons.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    SHFILEINFOA info{};
    if (SHGetFileInfoA(root, 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON)) {
        answer.icon = std::make_shared<ScopedIcon>(info.hIcon);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return answer;
}

void Finish(char letter, const std::shared_ptr<Question>& question, Answer answer) {
    ScopedLock hold(g_lock);
    Drive& drive = Drives()[letter];
    drive.last = std::move(answer);
    question->finished = true;
    if (drive.outstanding == question) drive.outstanding.reset();
    SetEvent(question->done.get());
}

// The drive's outstanding question, asked anew when there is none.
std::shared_ptr<Question> Ask(char letter) {
    std::shared_ptr<Question> question;
    {
        ScopedLock hold(g_lock);
        Drive& drive = Drives()[letter];
        if (drive.outstanding) return drive.outstanding;
        question = std::make_shared<Question>();
        drive.outstanding = question;
    }
    try {
        if (!question->done) throw Exception("Unable to create an event.");
        RunInBackground(std::string("drive ") + letter,
                        [letter, question] { Finish(letter, question, AskDrive(letter)); });
    } catch (const std::exception&) {
        Finish(letter, question, Answer{});  // no thread: a drive of no kind, left out
    }
    return question;
}

}  // namespace

std::vector<DriveEntry> ListDrives(DWORD milliseconds) {
    std::vector<std::pair<char, std::shared_ptr<Question>>> asked;
    const DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(drives & (1u << i))) continue;
        const char letter = static_cast<char>('a' + i);
        asked.emplace_back(letter, Ask(letter));
    }
    const DWORD start = GetTickCount();
    for (const auto& [letter, question] : asked) {
        const DWORD elapsed = GetTickCount() - start;
        WaitDispatchingSent(question->done.get(),
                            elapsed >= milliseconds ? 0 : milliseconds - elapsed);
    }
    std::vector<DriveEntry> entries;
    ScopedLock hold(g_lock);
    for (const auto& [letter, question] : asked) {
        const std::optional<Answer>& last = Drives()[letter].last;
        DriveEntry entry;
        entry.letter = letter;
        entry.known = last.has_value();
        if (last) {
            if (last->type == DRIVE_UNKNOWN || last->type == DRIVE_NO_ROOT_DIR) continue;
            entry.type = last->type;
            entry.detail = last->detail;
            if (last->icon && *last->icon) entry.icon.reset(CopyIcon(last->icon->get()));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace spacegauge
