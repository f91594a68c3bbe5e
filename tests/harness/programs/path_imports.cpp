// A module that imports, by name, every function a slow share wraps, so that its tests can
// call each one through an import table, the way the plug-in calls its own.
#include <windows.h>
#include <commdlg.h>
#include <gdiplus.h>
#include <shellapi.h>
#include <winnetwk.h>

using namespace Gdiplus::DllExports;

// Exported, so the linker keeps it and the imports it names.
extern "C" __declspec(dllexport) void* const kPathImports[] = {
    reinterpret_cast<void*>(&GetFileAttributesA),
    reinterpret_cast<void*>(&GetFileAttributesW),
    reinterpret_cast<void*>(&GetFileAttributesExA),
    reinterpret_cast<void*>(&GetFileAttributesExW),
    reinterpret_cast<void*>(&CreateFileA),
    reinterpret_cast<void*>(&CreateFileW),
    reinterpret_cast<void*>(&FindFirstFileA),
    reinterpret_cast<void*>(&FindFirstFileW),
    reinterpret_cast<void*>(&FindFirstFileExA),
    reinterpret_cast<void*>(&FindFirstFileExW),
    reinterpret_cast<void*>(&GetDiskFreeSpaceA),
    reinterpret_cast<void*>(&GetDiskFreeSpaceW),
    reinterpret_cast<void*>(&GetDiskFreeSpaceExW),
    reinterpret_cast<void*>(&GetVolumeInformationA),
    reinterpret_cast<void*>(&GetVolumeInformationW),
    reinterpret_cast<void*>(&GetDriveTypeA),
    reinterpret_cast<void*>(&GetDriveTypeW),
    reinterpret_cast<void*>(&GdipCreateBitmapFromFile),
    reinterpret_cast<void*>(&GdipCreateBitmapFromFileICM),
    reinterpret_cast<void*>(&GdipLoadImageFromFile),
    reinterpret_cast<void*>(&GdipLoadImageFromFileICM),
    reinterpret_cast<void*>(&ShellExecuteA),
    reinterpret_cast<void*>(&ShellExecuteW),
    reinterpret_cast<void*>(&ShellExecuteExA),
    reinterpret_cast<void*>(&ShellExecuteExW),
    reinterpret_cast<void*>(&SHGetFileInfoA),
    reinterpret_cast<void*>(&SHGetFileInfoW),
    reinterpret_cast<void*>(&WNetGetConnectionA),
    reinterpret_cast<void*>(&WNetGetConnectionW),
    reinterpret_cast<void*>(&GetOpenFileNameA),
    reinterpret_cast<void*>(&GetOpenFileNameW),
};
