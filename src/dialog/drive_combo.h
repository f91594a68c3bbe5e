#pragma once
// Drive box: a drop-down list of the machine's drives, each with its shell icon and text, and
// a current drive letter that need not be in the list.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "win32/scoped_handles.h"
#include "settings/settings_record.h"

namespace spacegauge {

struct DriveBox {
    HWND comboBox = nullptr;
    char current = kDefaultDrive;   // lower case; never empty
    std::vector<ScopedIcon> icons;  // one per entry, in list order
};

// "c: [system]" for a volume with its label, "n: \\server\share" for a network drive
// (`detail` is the share), "a:" for a removable drive; all lower case.
std::string DriveItemText(char letter, UINT driveType, std::string_view detail);

// Lists the drives the system reports now, leaving out those of unknown kind.
void FillDriveBox(DriveBox& box);

// Keeps the letter in lower case; the entry with that letter is selected when there is one,
// otherwise the list keeps its selection. No letter at all (a read that stopped before the
// Drive key) gives the key's default: OK must never store an empty drive.
void SetDriveBoxLetter(DriveBox& box, char letter);
char GetDriveBoxLetter(const DriveBox& box);

// The user chose an entry: its letter becomes current.
void DriveBoxChosen(DriveBox& box);

void DrawDriveBoxItem(const DriveBox& box, const DRAWITEMSTRUCT& item);

}  // namespace spacegauge
