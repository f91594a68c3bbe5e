#pragma once
// The DPI a window is to be laid out for. What Windows XP lacks is looked up at run time, so
// the DLL still loads there.
#include <windows.h>

namespace spacegauge {

// The screen's DPI for the calling thread.
int ScreenDpi();

// The DPI the window manager expects `window` at on `monitor`: 96 for a window that is not DPI
// aware (the system stretches it), the system's DPI for a system-aware one, the monitor's own
// for a per-monitor-aware one. Before Windows 8.1 there is one DPI for all: the screen's.
int WindowDpiOnMonitor(HWND window, HMONITOR monitor);

}  // namespace spacegauge
