#pragma once
// What the drive box shows of each drive: its kind, label or share, and shell icon. Asking a
// drive for these can take as long as the drive takes to answer (a mapped share whose server
// is gone, a disc spinning up), so each drive is asked on a thread of its own, the caller
// waits for the answers only so long, and a drive that is late shows what it showed last time.
#include <windows.h>

#include <string>
#include <vector>

#include "win32/scoped_handles.h"

namespace spacegauge {

struct DriveEntry {
    char letter = 0;    // lower case
    bool known = true;  // false: the drive has not answered yet, nor ever before
    UINT type = DRIVE_UNKNOWN;
    std::string detail;  // volume label or share name
    ScopedIcon icon;     // the caller's own copy; may be empty
};

// The drives the system reports now, in letter order, leaving out those that answered that
// their kind cannot be told. Waits at most `milliseconds` for all answers together.
std::vector<DriveEntry> ListDrives(DWORD milliseconds);

}  // namespace spacegauge
