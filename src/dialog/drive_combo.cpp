/*
 * Fills, draws and tracks a drive combo box. Entries come from ListDrives, and each entry's item
 * data holds its letter. Each entry's icon sits at the same index in the box's icon list. The
 * current letter is kept in the DriveBox apart from the list selection. FillDriveBox and
 * SetDriveBoxLetter both end by selecting the entry that matches it, so either may run first.
 */
#include "dialog/drive_combo.h"

#include <algorithm>

#include "dialog/drive_info.h"
#include "dialog/list_entry_drawing.h"

namespace spacegauge {
namespace {

// How long opening the dialog waits for the drives to say what they are.
constexpr DWORD kDriveAnswerWaitMs = 400;

char LowerCase(char letter) {
    CharLowerBuffA(&letter, 1);
    return letter;
}

// FillDriveBox stored the letter as item data; the cast keeps only its low byte.
char EntryLetter(HWND comboBox, int index) {
    return static_cast<char>(SendMessageW(comboBox, CB_GETITEMDATA, index, 0));
}

// Selects the first entry whose letter equals the current one; when none matches, the selection is
// left as it is.
void SelectCurrent(const DriveBox& box) {
    const auto count = static_cast<int>(SendMessageW(box.comboBox, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (EntryLetter(box.comboBox, i) == box.current) {
            SendMessageW(box.comboBox, CB_SETCURSEL, i, 0);
            return;
        }
    }
}

}  // namespace

// Example: letter 'C', a fixed drive and detail "System" give "c: [system]". A remote drive with
// an empty share gives "n:". A removable drive never shows its detail. Any other kind shows
// brackets even when the detail is empty, as "d: []".
std::string DriveItemText(char letter, UINT driveType, std::string_view detail) {
    std::string text{letter, ':'};
    if (driveType == DRIVE_REMOTE && !detail.empty()) {
        text += ' ';
        text += detail;
    } else if (driveType != DRIVE_REMOVABLE && driveType != DRIVE_REMOTE) {
        text += " [";
        text += detail;
        text += ']';
    }
    CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

void FillDriveBox(DriveBox& box) {
    SendMessageW(box.comboBox, CB_RESETCONTENT, 0, 0);
    // The icons are cleared together with the entries, so the icon list is rebuilt in the order
    // the entries are added.
    box.icons.clear();
    for (DriveEntry& drive : ListDrives(kDriveAnswerWaitMs)) {
        // A drive that has not answered yet still shows its letter, so that it can be chosen.
        const std::string text = drive.known ? DriveItemText(drive.letter, drive.type, drive.detail)
                                             : std::string{drive.letter, ':'};
        const auto index =
            SendMessageA(box.comboBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(box.comboBox, CB_SETITEMDATA, index, drive.letter);
        box.icons.push_back(std::move(drive.icon));
    }
    SelectCurrent(box);
}

void SetDriveBoxLetter(DriveBox& box, char letter) {
    // '\0' falls back to kDefaultDrive, so current is never empty. Any other letter is lower-cased
    // to match the letters of the entries.
    box.current = letter != '\0' ? LowerCase(letter) : kDefaultDrive;
    SelectCurrent(box);
}

char GetDriveBoxLetter(const DriveBox& box) {
    return box.current;
}

void DriveBoxChosen(DriveBox& box) {
    const auto index = static_cast<int>(SendMessageW(box.comboBox, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL gives -1 when nothing is selected; the current letter then stays.
    if (index >= 0) box.current = EntryLetter(box.comboBox, index);
}

void DrawDriveBoxItem(const DriveBox& box, const DRAWITEMSTRUCT& item) {
    DrawListEntryBackground(item);
    const auto index = static_cast<int>(item.itemID);
    // A negative itemID means there is no entry to draw, so only the background is painted.
    if (index < 0) return;
    const RECT& rect = item.rcItem;
    const int height = rect.bottom - rect.top;
    // The closed box is shorter than an icon: shrink the icon rather than crop it.
    const int iconSize = std::min(GetSystemMetrics(SM_CXSMICON), height - 2);
    if (index < static_cast<int>(box.icons.size()) && box.icons[index]) {
        DrawIconEx(item.hDC, rect.left + 2, rect.top + (height - iconSize) / 2,
                   box.icons[index].get(), iconSize, iconSize, 0, nullptr, DI_NORMAL);
    }
    // The text always starts after the icon's slot, even for an entry without an icon, so all
    // texts line up.
    DrawListEntryText(item, rect.left + 2 + iconSize + 4);
}

}  // namespace spacegauge
