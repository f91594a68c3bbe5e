/*
 * Lists the logical drives and asks each one for its type, label or share, and small shell icon,
 * through a SlowQuestions cache keyed by root path. AskDrive runs on a worker picked by the root
 * path. ListDrives waits for all answers up to one deadline and copies each icon, so the caller's
 * entries own their icons apart from the cache. Drives that answered that their kind cannot be
 * told are dropped; drives with no answer yet are listed by letter only.
 */
#include "dialog/drive_info.h"

#include <objbase.h>
#include <shellapi.h>
#include <winnetwk.h>

#include <memory>

#include "label/volume_path.h"
#include "win32/scoped_handles.h"
#include "win32/slow_questions.h"

namespace spacegauge {
namespace {

struct DriveAnswer {
    UINT type = DRIVE_UNKNOWN;
    std::string detail;
    std::shared_ptr<const ScopedIcon> icon;  // shared by the answer kept and those handed out
};

std::string VolumeLabel(const std::string& root) {
    // When GetVolumeInformationA fails, the label is returned empty.
    char label[MAX_PATH + 1] = "";
    const BOOL known = GetVolumeInformationA(root.c_str(), label, sizeof(label), nullptr, nullptr,
                                             nullptr, nullptr, 0);
    return known ? label : "";
}

std::string ShareName(const std::string& device) {
    char share[MAX_PATH + 1] = "";
    DWORD size = sizeof(share);
    // Any error, such as a drive that is not a network connection, gives an empty share name.
    return WNetGetConnectionA(device.c_str(), share, &size) == NO_ERROR ? share : "";
}

// Everything the drive box wants to know of one drive; runs on the drive's own worker.
DriveAnswer AskDrive(const std::string& root) {
    const std::string device = root.substr(0, 2);  // "c:"
    DriveAnswer answer;
    answer.type = GetDriveTypeA(root.c_str());
    // Unknown or rootless drives get neither detail nor icon; ListDrives leaves them out.
    if (answer.type == DRIVE_UNKNOWN || answer.type == DRIVE_NO_ROOT_DIR) return answer;
    if (answer.type == DRIVE_REMOTE) {
        answer.detail = ShareName(device);
    } else if (answer.type != DRIVE_REMOVABLE) {
        answer.detail = VolumeLabel(root);
    }
    // The shell wants COM on the thread that asks it for icons.
    const ComApartment com(COINIT_APARTMENTTHREADED);
    SHFILEINFOA info{};
    if (SHGetFileInfoA(root.c_str(), 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON)) {
        // Owning the icon right away means it is destroyed even if make_shared throws.
        ScopedIcon icon(info.hIcon);
        answer.icon = std::make_shared<const ScopedIcon>(std::move(icon));
    }
    return answer;
}

// A question about one drive: its root, "c:\\".
struct DriveKey {
    std::string root;
    auto operator<=>(const DriveKey&) const = default;
};

using DriveQuestions = SlowQuestions<DriveKey, DriveAnswer>;

// Never destroyed: the icons it keeps are the process's to free, not the unloading thread's.
DriveQuestions& Drives() {
    // Built once on first use. Each question is answered afresh by AskDrive; the earlier answer
    // passed in is not used.
    static auto* drives =
        new DriveQuestions(Workers(), WorkerOfPathIn(&DriveKey::root),
                           DriveQuestions::Answering(
                               [](const DriveKey& key, const std::shared_ptr<const DriveAnswer>&) {
                                   return AskDrive(key.root);
                               }));
    return *drives;
}

}  // namespace

std::vector<DriveEntry> ListDrives(DWORD milliseconds) {
    std::vector<char> letters;
    std::vector<DriveKey> keys;
    const DWORD drives = GetLogicalDrives();
    // Bit 0 of the mask is drive a:, bit 25 is z:.
    for (int i = 0; i < 26; ++i) {
        if (!(drives & (1u << i))) continue;
        const std::string root = DriveRootPath(static_cast<char>('a' + i));
        letters.push_back(root[0]);
        keys.push_back({root});
    }
    // The loop below pairs answers[i] with letters[i], relying on the answers coming back in key
    // order.
    const std::vector<Asked<DriveAnswer>> answers = Drives().AskAll(keys, Deadline(milliseconds));
    std::vector<DriveEntry> entries;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const std::shared_ptr<const DriveAnswer>& answer = answers[i].answer;
        DriveEntry entry;
        entry.letter = letters[i];
        // No answer arrived before the deadline and none was kept from before: the entry shows its
        // letter only.
        entry.known = answer != nullptr;
        if (answer) {
            if (answer->type == DRIVE_UNKNOWN || answer->type == DRIVE_NO_ROOT_DIR) continue;
            entry.type = answer->type;
            entry.detail = answer->detail;
            // CopyIcon gives the entry an icon of its own, so destroying entries never frees the
            // icon the cache keeps.
            if (answer->icon && *answer->icon) entry.icon.reset(CopyIcon(answer->icon->get()));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace spacegauge
