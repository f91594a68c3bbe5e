// The reference host's slow share: a call that names the slow drive is recorded with the
// thread that made it and reaches the real folder; a call that names anything else passes
// untouched; the volume query answers the figures set; and everything the share changed is
// put back when it goes. Which of the plug-in's threads touches the drive is not checked
// here: that is for the plug-in's own tests.
#include <windows.h>
#include <commdlg.h>
#include <gdiplus.h>
#include <shellapi.h>
#include <winnetwk.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "import_patch.h"
#include "label/label_template.h"
#include "png_writer.h"
#include "recorder_log.h"
#include "slow_share.h"
#include "wine_test_support.h"

namespace refhost {
namespace {

using namespace Gdiplus::DllExports;

// The single colour of the 16 x 16 icon saved in the folder, which the draw test looks for at the
// centre of the docklet.
constexpr std::uint32_t kIconColour = 0xFF13A85C;
// Bytes in a GiB; every figure set on the share is a whole multiple of it.
constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;
// The delay Share gives the share unless a test asks for another.
constexpr DWORD kDelayMs = 50;
// The content of note.txt; ContentOf reads it back, so the plain answer and the drive answer are
// both this text.
constexpr char kNote[] = "slow share note";
// The title given to the open dialog, by which DialogPresser finds the window in which to press
// Open.
constexpr char kPickerTitle[] = "Slow share pick";
// Long enough that a call only ends early when it is let go.
constexpr DWORD kForeverMs = 10 * 60 * 1000;

using VolumeQuery = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

// kernel32's GetDiskFreeSpaceExA, as the plug-in binds it while it loads.
VolumeQuery KernelVolumeQuery() {
    // Looked up each time from the loaded kernel32, so it is the very entry whose first bytes the
    // share changes, and a call through it passes through any such change.
    return reinterpret_cast<VolumeQuery>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetDiskFreeSpaceExA")));
}

// A copy of the first 16 bytes of a function's code, compared before, during and after a share to
// see that the entry was changed and then restored.
std::array<unsigned char, 16> EntryBytes(const void* function) {
    std::array<unsigned char, 16> bytes{};
    std::memcpy(bytes.data(), function, bytes.size());
    return bytes;
}

std::string Ansi(const std::wstring& text) {
    // The first call gets the size, terminator included because the length is -1; the second
    // converts, and the terminator is then cut off.
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

// A path in the character type of the A or W form.
template <class Char>
std::basic_string<Char> PathFor(const std::wstring& path) {
    // A std::wstring path becomes ANSI for the A forms and stays as it is for the W forms.
    if constexpr (std::is_same_v<Char, char>) {
        return Ansi(path);
    } else {
        return path;
    }
}

template <class Char>
std::string Utf8Of(const Char* text) {
    // A name returned in either width becomes UTF-8, so the answers of the A and W forms compare
    // as the same text.
    if constexpr (std::is_same_v<Char, char>) {
        return text;
    } else {
        return ToUtf8(text);
    }
}

std::string Failed() {
    // The Win32 error code as text, such as "failed 2"; the main loop treats any outcome that
    // begins with failed as a failure.
    return "failed " + std::to_string(GetLastError());
}

const char* DllOf(const char* function) {
    // The DLL that exports a wrapped function, as SlowShareFunctions lists it; empty when the
    // function is not listed.
    for (const WrappedImport& import : SlowShareFunctions())
        if (std::strcmp(import.function, function) == 0) return import.dll;
    return "";
}

// The real folder the drive stands for, with a blank in its name as "Program Files" has.
std::wstring Folder() {
    return ReferenceHost::HostFolder() + L"slow share";
}
std::wstring OnFolder(const std::wstring& name) {
    // With an empty name this gives the folder followed by a backslash, which is how
    // RecorderArguments passes it.
    return Folder() + L"\\" + name;
}

// The arguments the recorder in the folder was started with; the log is taken away for the
// next start. The recorder puts it in place whole; the bound only ends the wait for a start
// that never came.
std::string RecorderArguments() {
    // The log is taken from the folder behind the drive, where the copied recorder runs.
    const RecorderLog log = TakeRecorderLog(OnFolder(L""));
    if (!log.written) return "failed: no recorder log";
    std::string arguments;
    // Each argument becomes arg=value;, so the arguments from and the share give arg=from;arg=the
    // share;.
    for (const std::string& argument : log.args) arguments += "arg=" + argument + ";";
    return arguments;
}

// path_imports.dll, which imports every wrapped function; a call through it reads the slot of
// its import table at the time of the call, as the plug-in's calls do.
class PathImports {
  public:
    // module_ stays null when the DLL cannot be loaded; each test checks for that before use.
    PathImports()
        : module_(LoadLibraryW((ReferenceHost::HostFolder() + L"path_imports.dll").c_str())) {}
    ~PathImports() {
        if (module_) FreeLibrary(module_);
    }
    PathImports(const PathImports&) = delete;
    PathImports& operator=(const PathImports&) = delete;

    HMODULE module() const { return module_; }
    template <class F>
    F Function(const char* function) const {
        // The slot is read at each call, so after Attach this gives whatever the share put there
        // instead of the function first bound; null when the import is not found.
        void** const slot = ImportSlot(module_, DllOf(function), function);
        return slot ? reinterpret_cast<F>(*slot) : nullptr;
    }

  private:
    HMODULE module_ = nullptr;
};

class SlowShareTest : public PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        // Everything below needs a working host, so a fatal failure in the base set-up ends the
        // set-up here.
        if (HasFatalFailure()) return;
        // Bit 18 of the drive mask is S:; a real S: would answer the calls the share is meant to
        // answer.
        ASSERT_EQ(GetLogicalDrives() & (1u << ('S' - 'A')), 0u) << "drive S: is mapped here";
        // An existing folder is fine, so the result is not checked.
        CreateDirectoryW(Folder().c_str(), nullptr);
        WriteFile(ToUtf8(OnFolder(L"note.txt")), kNote);
        Pixels icon{16, 16, std::vector<std::uint32_t>(16 * 16, kIconColour)};
        const HostBitmap bitmap = BitmapFromPixels(icon);
        // The icon is saved from a bitmap built from those pixels, so every pixel in it is
        // kIconColour.
        ASSERT_TRUE(bitmap && SavePng(bitmap.get(), OnFolder(L"icon.png")));
    }

    void TearDown() override {
        // RemoveDirectoryW removes the folder only once it is empty, so the four files are deleted
        // first.
        PluginTest::TearDown();
        for (const wchar_t* name :
             {L"note.txt", L"icon.png", L"click_recorder.exe", L"click_recorder.log"})
            DeleteFileW(OnFolder(name).c_str());
        RemoveDirectoryW(Folder().c_str());
    }

    SlowShare& Share(DWORD delayMs = kDelayMs) {
        // The host sets up a share for S: backed by Folder() with the given delay and returns it
        // so that the test can inspect it.
        return host().SetSlowShare('S', Folder(), delayMs);
    }

    void CopyRecorderIntoFolder() {
        // FALSE lets a copy left by an earlier run be overwritten.
        ASSERT_TRUE(CopyFileW((ReferenceHost::HostFolder() + L"click_recorder.exe").c_str(),
                              OnFolder(L"click_recorder.exe").c_str(), FALSE));
    }

    // The plug-in's own import of GetFileAttributesW, as it stands now.
    decltype(&GetFileAttributesW) PluginGetFileAttributesW() {
        // Read from the plug-in's import slot at the moment of the call, so it is the share's
        // wrapper whenever the share is attached.
        void** const slot = ImportSlot(host().module(), "kernel32.dll", "GetFileAttributesW");
        return slot ? reinterpret_cast<decltype(&GetFileAttributesW)>(*slot) : nullptr;
    }
};

std::uint32_t CentrePixel(Gdiplus::GpBitmap* bitmap) {
    // No bitmap gives 0, which never equals kIconColour, since that colour's alpha is FF.
    if (!bitmap) return 0;
    const Pixels pixels = ReadPixels(bitmap);
    return pixels.at(pixels.width / 2, pixels.height / 2);
}

TEST_F(SlowShareTest, ThePluginDrawsTheIconFromTheFolderBehindTheDrive) {
    // Without the share S: is no drive, and the docklet would show its default icon.
    Gdiplus::GpBitmap* fallback = nullptr;
    // The default icon is loaded straight from the plug-in folder; its centre must differ from
    // kIconColour, or a match below would prove nothing.
    GdipCreateBitmapFromFile(ReferenceHost::PluginFolder().append(L"default.png").c_str(),
                             &fallback);
    const HostBitmap defaultIcon(fallback);
    ASSERT_TRUE(defaultIcon);
    ASSERT_NE(CentrePixel(defaultIcon.get()), kIconColour);

    // The icon is named on S:, which exists only while the share does.
    WriteSettings(
        "[Spacegauge1]\r\nIconSource=S:\\icon.png\r\nLabelText=\r\nDrawOutline=0\r\n"
        "Command=\r\n");
    // The share is set up before creation, so the plug-in's first reads of S: already go through
    // it.
    const SlowShare& share = Share();
    InitAndCreate();
    std::uint32_t shown = 0;
    // PumpUntil repeats the draw until the centre has the icon colour, and shown keeps the last
    // colour seen for the failure message.
    EXPECT_TRUE(PumpUntil([&] {
        shown = CentrePixel(host().Draw(1).get());
        return shown == kIconColour;
    })) << "the docklet shows "
        << std::hex << shown;

    const std::vector<ShareTouch> touches = share.Touches();
    // Either of the two calls that can reach the icon counts, as long as its path is S:\icon.png
    // exactly as the settings write it.
    EXPECT_TRUE(std::any_of(touches.begin(), touches.end(), [](const ShareTouch& touch) {
        return (touch.function == "GetFileAttributesExW" || touch.function == "CreateFileW") &&
               touch.path == "S:\\icon.png";
    })) << "the icon was not looked for on the drive";
}

TEST_F(SlowShareTest, APluginCallIsRecordedWithTheThreadThatMadeIt) {
    const SlowShare& share = Share();
    const auto getFileAttributes = PluginGetFileAttributesW();
    ASSERT_NE(getFileAttributes, nullptr);
    DWORD caller = 0;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    // The call is made on a new thread so that the recorded thread can be told apart from the
    // test's own.
    std::thread([&] {
        caller = GetCurrentThreadId();
        attributes = getFileAttributes(L"s:\\note.txt");
    }).join();

    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "the call did not reach the folder";
    EXPECT_EQ(attributes, GetFileAttributesW(OnFolder(L"note.txt").c_str()));
    const std::vector<ShareTouch> touches = share.Touches();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].function, "GetFileAttributesW");
    // The path is recorded as the caller wrote it, lower-case s included.
    EXPECT_EQ(touches[0].path, "s:\\note.txt");
    EXPECT_EQ(touches[0].thread, caller);
    EXPECT_EQ(share.TouchesOn(caller), 1u);
    // The test thread made no call through the share, so it has no touch.
    EXPECT_EQ(share.TouchesOn(GetCurrentThreadId()), 0u);
}

// ---- Every wrapped import, called through an import table --------------------------------------

// What one call gave, as text two calls can be compared by.
using Outcome = std::string;

// One wrapped import: call runs it through path_imports.dll at a given path and turns its answer
// into an Outcome.
struct ImportCase {
    const char* function;
    std::wstring onDrive;  // a place named on the slow drive
    std::wstring plain;    // the same place named without it (or, for the drive's own
                           // questions, another drive)
    std::function<Outcome(const std::wstring& at)> call;
    Outcome driveAnswer = {};  // empty: the same as the plain call, which must succeed
};

template <class Char, class F>
Outcome AttributesOf(F getFileAttributes, const std::wstring& at) {
    // INVALID_FILE_ATTRIBUTES becomes a failure; any other value becomes its decimal number.
    const DWORD attributes = getFileAttributes(PathFor<Char>(at).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? Failed() : std::to_string(attributes);
}

template <class Char, class F>
Outcome AttributesExOf(F getFileAttributesEx, const std::wstring& at) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!getFileAttributesEx(PathFor<Char>(at).c_str(), GetFileExInfoStandard, &data))
        return Failed();
    // The attributes and the low 32 bits of the size, so a file of another size would give a
    // different outcome.
    return std::to_string(data.dwFileAttributes) + " " + std::to_string(data.nFileSizeLow);
}

template <class Char, class F>
Outcome ContentOf(F createFile, const std::wstring& at) {
    const spacegauge::ScopedHandle file(createFile(PathFor<Char>(at).c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                                   nullptr));
    if (!file) return Failed();
    char text[64] = {};
    DWORD read = 0;
    // One byte of the 64 is kept free, and the text is cut to the bytes actually read.
    ReadFile(file.get(), text, sizeof text - 1, &read, nullptr);
    return std::string(text, read);
}

template <class Char, class Found, class F>
Outcome FoundBy(F findFirstFile, const std::wstring& at) {
    Found found{};
    // Only the name of the first match is kept, and the search is closed at once.
    const HANDLE search = findFirstFile(PathFor<Char>(at).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return Failed();
    FindClose(search);
    return Utf8Of<Char>(found.cFileName);
}

template <class Char, class Found, class F>
Outcome FoundExBy(F findFirstFileEx, const std::wstring& at) {
    Found found{};
    const HANDLE search = findFirstFileEx(PathFor<Char>(at).c_str(), FindExInfoStandard, &found,
                                          FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return Failed();
    FindClose(search);
    return Utf8Of<Char>(found.cFileName);
}

// The volume's size, which does not change while the test runs; its free space might.
template <class Char, class F>
Outcome ClustersOf(F getDiskFreeSpace, const std::wstring& at) {
    DWORD sectors = 0, bytes = 0, free = 0, total = 0;
    if (!getDiskFreeSpace(PathFor<Char>(at).c_str(), &sectors, &bytes, &free, &total))
        return Failed();
    // Bytes per cluster and the number of clusters: 8 sectors of 512 bytes over N clusters give
    // "4096 x N".
    return std::to_string(sectors * bytes) + " x " + std::to_string(total);
}

template <class F>
Outcome TotalOf(F getDiskFreeSpaceEx, const std::wstring& at) {
    ULARGE_INTEGER free{}, total{};
    // Only the W form is wrapped here, so the path goes in as wide text without PathFor.
    if (!getDiskFreeSpaceEx(at.c_str(), &free, &total, nullptr)) return Failed();
    return std::to_string(total.QuadPart);
}

template <class Char, class F>
Outcome VolumeOf(F getVolumeInformation, const std::wstring& at) {
    DWORD serial = 0, longest = 0, flags = 0;
    Char fileSystem[MAX_PATH + 1] = {};
    if (!getVolumeInformation(PathFor<Char>(at).c_str(), nullptr, 0, &serial, &longest, &flags,
                              fileSystem, MAX_PATH))
        return Failed();
    // The serial number and the file system's name; the volume label is not asked for.
    return std::to_string(serial) + " " + Utf8Of<Char>(fileSystem);
}

template <class Char, class F>
Outcome DriveTypeOf(F getDriveType, const std::wstring& at) {
    return std::to_string(getDriveType(PathFor<Char>(at).c_str()));
}

template <class Image, class F>
Outcome ImageOf(F load, const std::wstring& at) {
    Image* image = nullptr;
    const Gdiplus::GpStatus status = load(at.c_str(), &image);
    // The GDI+ status number goes into the failure text.
    if (status != Gdiplus::Ok || !image) return "failed: status " + std::to_string(int(status));
    const HostBitmap owner(static_cast<Gdiplus::GpBitmap*>(image));
    const Pixels pixels = ReadPixels(owner.get());
    char colour[16];
    // The size and the colour of pixel (0, 0) as eight hex digits: the saved icon gives "16x16
    // FF13A85C".
    std::snprintf(colour, sizeof colour, "%08X", unsigned(pixels.at(0, 0)));
    return std::to_string(pixels.width) + "x" + std::to_string(pixels.height) + " " + colour;
}

template <class Char, class F>
Outcome SimpleLaunchOf(F shellExecute, const std::wstring& at) {
    // The parameters slow "s p" should reach the recorder as two arguments, giving arg=slow;arg=s
    // p;.
    const auto result =
        INT_PTR(shellExecute(nullptr, PathFor<Char>(L"open").c_str(), PathFor<Char>(at).c_str(),
                             PathFor<Char>(L"slow \"s p\"").c_str(), nullptr, SW_SHOWNORMAL));
    // ShellExecute reports failure as a value of 32 or less; the recorder's log is read only after
    // a start.
    if (result <= 32) return "failed " + std::to_string(result);
    return RecorderArguments();
}

template <class Char, class Info, class F>
Outcome LaunchOf(F shellExecuteEx, const std::wstring& at) {
    const std::basic_string<Char> file = PathFor<Char>(at);
    const std::basic_string<Char> parameters = PathFor<Char>(L"slow \"s p\"");
    Info info{};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS returns the process handle to wait on; FLAG_NO_UI makes an error come back as
    // a failure instead of a message box.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!shellExecuteEx(&info)) return Failed();
    // The record the caller passed must hold the process and the caller's own file name.
    if (!info.hProcess) return "failed: no process";
    // A pointer comparison: the record must still point at the caller's own buffer, not at a path
    // the wrapper put there.
    if (info.lpFile != file.c_str()) return "failed: the file name changed";
    const spacegauge::ScopedHandle process(info.hProcess);
    // The wait ends when the recorder exits or after 30 seconds; the log is read in either case.
    WaitForSingleObject(process.get(), 30000);
    return RecorderArguments();
}

template <class Char, class Info, class F>
Outcome DisplayNameOf(F getFileInfo, const std::wstring& at) {
    Info info{};
    // Only the display name is asked for; no icon is loaded.
    if (!getFileInfo(PathFor<Char>(at).c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME))
        return Failed();
    return Utf8Of<Char>(info.szDisplayName);
}

// First with room for one character: the length needed; then the name.
template <class Char, class F>
Outcome ConnectionOf(F getConnection, const std::wstring& at) {
    Char remote[64] = {};
    DWORD length = 1;
    // With a length of 1, a connected drive answers ERROR_MORE_DATA and sets length to the size
    // needed: 11 for a remote name of 10 characters.
    const DWORD small = getConnection(PathFor<Char>(at).c_str(), remote, &length);
    const Outcome first = std::to_string(small) + " " + std::to_string(length);
    length = 64;
    // The second call has room for 64 characters and gives the name, or the error number when it
    // fails.
    const DWORD result = getConnection(PathFor<Char>(at).c_str(), remote, &length);
    return first + " " + (result == NO_ERROR ? Utf8Of<Char>(remote) : std::to_string(result));
}

// The file the open dialog gives when its Open button is pressed at once, and the name at the
// dialog's offset into it.
template <class Char, class Request, class F>
Outcome PickedBy(F getOpenFileName, const std::wstring& at) {
    std::basic_string<Char> file = PathFor<Char>(at);
    // The buffer starts with the path and is padded with zeros to 512 characters, so the dialog
    // opens with that file named and has room for its answer.
    file.resize(512);
    const std::basic_string<Char> title = PathFor<Char>(FromUtf8(kPickerTitle));
    Request request{};
    request.lStructSize = sizeof request;
    request.lpstrFile = file.data();
    request.nMaxFile = DWORD(file.size());
    request.lpstrTitle = title.c_str();
    request.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    // DialogPresser presses IDOK in the dialog titled kPickerTitle; Finish reports whether such a
    // dialog was found.
    DialogPresser open(IDOK, kPickerTitle);
    const BOOL picked = getOpenFileName(&request);
    if (!open.Finish()) return "failed: no dialog";
    if (!picked) return "failed " + std::to_string(CommDlgExtendedError());
    // The full name, a bar, then the part from nFileOffset on: S:\note.txt gives
    // S:\note.txt|note.txt.
    return Utf8Of<Char>(file.c_str()) + "|" + Utf8Of<Char>(file.c_str() + request.nFileOffset);
}

std::wstring VolumeRootOf(const std::wstring& folder) {
    wchar_t root[MAX_PATH + 1] = {};
    // The root of the volume holding the folder, such as C:\, because volume information is asked
    // of roots, not of folders.
    GetVolumePathNameW(folder.c_str(), root, MAX_PATH);
    return root;
}

TEST_F(SlowShareTest, EveryWrappedImportReachesTheFolderAndOnlyCallsOnTheDriveAreRecorded) {
    ASSERT_NO_FATAL_FAILURE(CopyRecorderIntoFolder());
    // The DLL imports every wrapped function, so each case can call through an import slot.
    const PathImports imports;
    ASSERT_NE(imports.module(), nullptr) << "path_imports.dll did not load";
    SlowShare& share = Share();
    // Attaching patches this module's slots too, so its calls pass through the share as the
    // plug-in's do.
    share.Attach(imports.module());
    // A short name, captured by reference in every case's call.
    const auto& in = imports;
    const std::wstring note = OnFolder(L"note.txt"), icon = OnFolder(L"icon.png");
    const std::wstring recorder = OnFolder(L"click_recorder.exe");
    // folderRoot names the real folder as a directory for the disk-space calls; volumeRoot is its
    // volume's root for GetVolumeInformation.
    const std::wstring folderRoot = Folder() + L"\\", volumeRoot = VolumeRootOf(Folder());
    const std::string remote = ToUtf8(kSlowShareRemoteName);
    // The name's length plus one for the terminator: the size WNetGetConnection asks for when the
    // buffer is too small.
    const std::string remoteLength = std::to_string(remote.size() + 1);
    // The drive path comes back as given, followed by the file name found at the dialog's offset.
    const std::string picked = "S:\\note.txt|note.txt";

    const ImportCase cases[] = {
        {"GetFileAttributesA", L"S:\\note.txt", note,
         [&](auto& at) {
             return AttributesOf<char>(
                 in.Function<decltype(&GetFileAttributesA)>("GetFileAttributesA"), at);
         }},
        {"GetFileAttributesW", L"s:\\note.txt", note,
         [&](auto& at) {
             return AttributesOf<wchar_t>(
                 in.Function<decltype(&GetFileAttributesW)>("GetFileAttributesW"), at);
         }},
        {"GetFileAttributesExA", L"S:\\note.txt", note,
         [&](auto& at) {
             return AttributesExOf<char>(
                 in.Function<decltype(&GetFileAttributesExA)>("GetFileAttributesExA"), at);
         }},
        {"GetFileAttributesExW", L"S:\\note.txt", note,
         [&](auto& at) {
             return AttributesExOf<wchar_t>(
                 in.Function<decltype(&GetFileAttributesExW)>("GetFileAttributesExW"), at);
         }},
        {"CreateFileA", L"S:\\note.txt", note,
         [&](auto& at) {
             return ContentOf<char>(in.Function<decltype(&CreateFileA)>("CreateFileA"), at);
         }},
        {"CreateFileW", L"S:\\note.txt", note,
         [&](auto& at) {
             return ContentOf<wchar_t>(in.Function<decltype(&CreateFileW)>("CreateFileW"), at);
         }},
        {"FindFirstFileA", L"S:\\*.txt", OnFolder(L"*.txt"),
         [&](auto& at) {
             return FoundBy<char, WIN32_FIND_DATAA>(
                 in.Function<decltype(&FindFirstFileA)>("FindFirstFileA"), at);
         }},
        {"FindFirstFileW", L"s:\\*.txt", OnFolder(L"*.txt"),
         [&](auto& at) {
             return FoundBy<wchar_t, WIN32_FIND_DATAW>(
                 in.Function<decltype(&FindFirstFileW)>("FindFirstFileW"), at);
         }},
        {"FindFirstFileExA", L"S:\\*.txt", OnFolder(L"*.txt"),
         [&](auto& at) {
             return FoundExBy<char, WIN32_FIND_DATAA>(
                 in.Function<decltype(&FindFirstFileExA)>("FindFirstFileExA"), at);
         }},
        {"FindFirstFileExW", L"S:\\*.txt", OnFolder(L"*.txt"),
         [&](auto& at) {
             return FoundExBy<wchar_t, WIN32_FIND_DATAW>(
                 in.Function<decltype(&FindFirstFileExW)>("FindFirstFileExW"), at);
         }},
        {"GetDiskFreeSpaceA", L"S:\\", folderRoot,
         [&](auto& at) {
             return ClustersOf<char>(in.Function<decltype(&GetDiskFreeSpaceA)>("GetDiskFreeSpaceA"),
                                     at);
         }},
        {"GetDiskFreeSpaceW", L"S:\\", folderRoot,
         [&](auto& at) {
             return ClustersOf<wchar_t>(
                 in.Function<decltype(&GetDiskFreeSpaceW)>("GetDiskFreeSpaceW"), at);
         }},
        {"GetDiskFreeSpaceExW", L"S:\\", folderRoot,
         [&](auto& at) {
             return TotalOf(in.Function<decltype(&GetDiskFreeSpaceExW)>("GetDiskFreeSpaceExW"), at);
         }},
        {"GetVolumeInformationA", L"S:\\", volumeRoot,
         [&](auto& at) {
             return VolumeOf<char>(
                 in.Function<decltype(&GetVolumeInformationA)>("GetVolumeInformationA"), at);
         }},
        {"GetVolumeInformationW", L"S:\\", volumeRoot,
         [&](auto& at) {
             return VolumeOf<wchar_t>(
                 in.Function<decltype(&GetVolumeInformationW)>("GetVolumeInformationW"), at);
         }},
        {"GetDriveTypeA", L"S:\\", L"C:\\",
         [&](auto& at) {
             return DriveTypeOf<char>(in.Function<decltype(&GetDriveTypeA)>("GetDriveTypeA"), at);
         },
         std::to_string(DRIVE_REMOTE)},
        {"GetDriveTypeW", L"s:", L"C:\\",
         [&](auto& at) {
             return DriveTypeOf<wchar_t>(in.Function<decltype(&GetDriveTypeW)>("GetDriveTypeW"),
                                         at);
         },
         std::to_string(DRIVE_REMOTE)},
        {"GdipCreateBitmapFromFile", L"S:\\icon.png", icon,
         [&](auto& at) {
             return ImageOf<Gdiplus::GpBitmap>(
                 in.Function<decltype(&GdipCreateBitmapFromFile)>("GdipCreateBitmapFromFile"), at);
         }},
        {"GdipCreateBitmapFromFileICM", L"S:\\icon.png", icon,
         [&](auto& at) {
             return ImageOf<Gdiplus::GpBitmap>(
                 in.Function<decltype(&GdipCreateBitmapFromFileICM)>("GdipCreateBitmapFromFileICM"),
                 at);
         }},
        {"GdipLoadImageFromFile", L"S:\\icon.png", icon,
         [&](auto& at) {
             return ImageOf<Gdiplus::GpImage>(
                 in.Function<decltype(&GdipLoadImageFromFile)>("GdipLoadImageFromFile"), at);
         }},
        {"GdipLoadImageFromFileICM", L"S:\\icon.png", icon,
         [&](auto& at) {
             return ImageOf<Gdiplus::GpImage>(
                 in.Function<decltype(&GdipLoadImageFromFileICM)>("GdipLoadImageFromFileICM"), at);
         }},
        {"ShellExecuteA", L"S:\\click_recorder.exe", recorder,
         [&](auto& at) {
             return SimpleLaunchOf<char>(in.Function<decltype(&ShellExecuteA)>("ShellExecuteA"),
                                         at);
         }},
        {"ShellExecuteW", L"S:\\click_recorder.exe", recorder,
         [&](auto& at) {
             return SimpleLaunchOf<wchar_t>(in.Function<decltype(&ShellExecuteW)>("ShellExecuteW"),
                                            at);
         }},
        {"ShellExecuteExA", L"S:\\click_recorder.exe", recorder,
         [&](auto& at) {
             return LaunchOf<char, SHELLEXECUTEINFOA>(
                 in.Function<decltype(&ShellExecuteExA)>("ShellExecuteExA"), at);
         }},
        {"ShellExecuteExW", L"S:\\click_recorder.exe", recorder,
         [&](auto& at) {
             return LaunchOf<wchar_t, SHELLEXECUTEINFOW>(
                 in.Function<decltype(&ShellExecuteExW)>("ShellExecuteExW"), at);
         }},
        {"SHGetFileInfoA", L"S:\\note.txt", note,
         [&](auto& at) {
             return DisplayNameOf<char, SHFILEINFOA>(
                 in.Function<decltype(&SHGetFileInfoA)>("SHGetFileInfoA"), at);
         }},
        {"SHGetFileInfoW", L"S:\\note.txt", note,
         [&](auto& at) {
             return DisplayNameOf<wchar_t, SHFILEINFOW>(
                 in.Function<decltype(&SHGetFileInfoW)>("SHGetFileInfoW"), at);
         }},
        {"WNetGetConnectionA", L"S:", L"C:",
         [&](auto& at) {
             return ConnectionOf<char>(
                 in.Function<decltype(&WNetGetConnectionA)>("WNetGetConnectionA"), at);
         },
         std::to_string(ERROR_MORE_DATA) + " " + remoteLength + " " + remote},
        {"WNetGetConnectionW", L"s:", L"C:",
         [&](auto& at) {
             return ConnectionOf<wchar_t>(
                 in.Function<decltype(&WNetGetConnectionW)>("WNetGetConnectionW"), at);
         },
         std::to_string(ERROR_MORE_DATA) + " " + remoteLength + " " + remote},
        {"GetOpenFileNameA", L"S:\\note.txt", note,
         [&](auto& at) {
             return PickedBy<char, OPENFILENAMEA>(
                 in.Function<decltype(&GetOpenFileNameA)>("GetOpenFileNameA"), at);
         },
         picked},
        {"GetOpenFileNameW", L"S:\\note.txt", note,
         [&](auto& at) {
             return PickedBy<wchar_t, OPENFILENAMEW>(
                 in.Function<decltype(&GetOpenFileNameW)>("GetOpenFileNameW"), at);
         },
         picked},
    };
    // One case for each wrapped function, so a function added to the share without a case fails
    // here.
    ASSERT_EQ(std::size(cases), SlowShareFunctions().size()) << "a wrapped import has no case";

    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.function);
        const std::size_t before = share.Touches().size();
        const Outcome plain = c.call(c.plain);
        EXPECT_EQ(share.Touches().size(), before) << "a call that did not name the drive";
        if (c.driveAnswer.empty()) {
            // Where the drive answer must equal the plain one, the plain call must succeed, or two
            // failures would compare equal.
            EXPECT_EQ(plain.rfind("failed", 0), std::string::npos) << plain;
        }

        const Outcome onDrive = c.call(c.onDrive);
        // Cases with a fixed driveAnswer, such as GetDriveType giving DRIVE_REMOTE for S: while C:
        // is local, are checked against that answer instead.
        EXPECT_EQ(onDrive, c.driveAnswer.empty() ? plain : c.driveAnswer);
        const std::vector<ShareTouch> touches = share.Touches();
        ASSERT_GT(touches.size(), before) << "the call on the drive was not recorded";
        // Every touch the drive call added must name this function, the exact path passed (in
        // UTF-8) and the test thread, since the call ran on it.
        for (std::size_t i = before; i < touches.size(); ++i) {
            EXPECT_EQ(touches[i].function, c.function);
            EXPECT_EQ(touches[i].path, ToUtf8(c.onDrive));
            EXPECT_EQ(touches[i].thread, GetCurrentThreadId());
        }
    }
}

// ---- The volume query --------------------------------------------------------------------------

TEST_F(SlowShareTest, TheVolumeQueryOfTheDriveAnswersTheFiguresSet) {
    ULARGE_INTEGER free{}, total{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &free, &total, nullptr));
    // C:'s real total, expanded through the same template with '.' as the separator.
    const std::string driveC =
        spacegauge::ExpandTemplate("$tgb", {std::int64_t(total.QuadPart), 0}, '.');
    // Instance 1 reads drive s and instance 2 drive c, both with an empty Command.
    WriteSettings(
        "[Spacegauge1]\r\nDrive=s\r\nLabelText=$tgb\r\nDockletCaption=$tgb|$rgb\r\nCommand=\r\n"
        "[Spacegauge2]\r\nDrive=c\r\nLabelText=$tgb\r\nDockletCaption=$tgb\r\nCommand=\r\n");
    SlowShare& share = Share();
    // 10 GiB total and 3 GiB free, so instance 1's caption $tgb|$rgb should read 10|3.
    share.SetFigures(10 * kGiB, 3 * kGiB);
    InitAndCreate(1, 1);
    host().SetInstance(2, 2);
    ASSERT_TRUE(host().Create(2).ok());

    const auto shows = [&](InstanceId id, const std::string& caption) {
        // The caption is checked before drawing, so a later try draws again only while the caption
        // is still wrong.
        if (ToUtf8(host().Caption(id)) == caption) return true;
        host().Draw(id);
        return ToUtf8(host().Caption(id)) == caption;
    };
    EXPECT_TRUE(PumpUntil([&] {
        const bool slowDrive = shows(1, "10|3");
        const bool otherDrive = shows(2, driveC);
        return slowDrive && otherDrive;
    })) << "S: shows \""
        << ToUtf8(host().Caption(1)) << "\", C: shows \"" << ToUtf8(host().Caption(2))
        << "\" instead of \"" << driveC << "\"";

    const std::vector<ShareTouch> touches = share.Touches();
    EXPECT_TRUE(std::any_of(touches.begin(), touches.end(), [](const ShareTouch& touch) {
        // The plug-in asks with the letter as the settings write it, s, followed by :\.
        return touch.function == "GetDiskFreeSpaceExA" && touch.path == "s:\\";
    }));
    // No touch names another drive, so instance 2's queries of C: were never recorded.
    for (const ShareTouch& touch : touches)
        EXPECT_EQ(toupper(touch.path[0]), 'S') << touch.function << " " << touch.path;
}

TEST_F(SlowShareTest, TheFiguresChangeByTheStepFromAnswerToAnswer) {
    // A delay of 0, so the nine queries run without waiting.
    SlowShare& share = Share(0);
    constexpr std::int64_t kStep = 4096;
    share.SetFigures(10 * kGiB, 3 * kGiB, kStep);
    const VolumeQuery query = KernelVolumeQuery();
    for (std::int64_t n = 0; n < 9; ++n) {
        ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
        ASSERT_TRUE(query("S:\\", &freeToCaller, &total, &totalFree));
        EXPECT_EQ(std::int64_t(total.QuadPart), 10 * kGiB);
        // Free space grows by one step with each answer and starts over after eight: answer 1
        // gives 3 GiB + 4096, answer 7 gives 3 GiB + 28672, and answer 8 gives 3 GiB again.
        EXPECT_EQ(std::int64_t(freeToCaller.QuadPart), 3 * kGiB + (n % 8) * kStep)
            << "answer " << n;
        // The free space for the caller and the total free space are reported alike.
        EXPECT_EQ(totalFree.QuadPart, freeToCaller.QuadPart);
    }
    EXPECT_EQ(share.TouchesOn(GetCurrentThreadId()), 9u);
}

TEST_F(SlowShareTest, OtherVolumesAnswerThroughTheRedirectAsThroughTheOriginal) {
    char unmapped = 0;
    // The first letter from T to Y that is not mapped here; if none is found, the test fails
    // below.
    for (char letter = 'T'; letter <= 'Y' && !unmapped; ++letter)
        if (!(GetLogicalDrives() & (1u << (letter - 'A')))) unmapped = letter;
    ASSERT_NE(unmapped, 0);
    // Drive C in two forms, a drive that is not mapped, and the folder behind S: under its own
    // name; none of these names S:.
    const std::string paths[] = {"C:\\", "c:\\windows\\", std::string(1, unmapped) + ":\\",
                                 Ansi(Folder() + L"\\")};
    struct Answer {
        BOOL ok = FALSE;
        DWORD error = 0;
        ULONGLONG total = 0;
    };
    const VolumeQuery query = KernelVolumeQuery();
    const auto ask = [&](const std::string& path) {
        ULARGE_INTEGER free{}, total{};
        // Cleared, so an error left by an earlier call cannot pass for this one's.
        SetLastError(0);
        Answer answer;
        answer.ok = query(path.c_str(), &free, &total, nullptr);
        answer.error = answer.ok ? 0 : GetLastError();
        answer.total = total.QuadPart;
        return answer;
    };
    std::vector<Answer> original;
    // The answers are taken before the share exists and compared with those given after.
    for (const std::string& path : paths) original.push_back(ask(path));

    const SlowShare& share = Share();
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        SCOPED_TRACE(paths[i]);
        const Answer redirected = ask(paths[i]);
        EXPECT_EQ(redirected.ok, original[i].ok);
        EXPECT_EQ(redirected.error, original[i].error);
        EXPECT_EQ(redirected.total, original[i].total);
    }
    // The unmapped drive must fail, or its comparison would not show that failures pass through
    // unchanged.
    EXPECT_FALSE(original[2].ok) << "the unmapped drive answered";
    // None of the paths names S:, so nothing is recorded.
    EXPECT_TRUE(share.Touches().empty());
}

// ---- The share's life --------------------------------------------------------------------------

TEST_F(SlowShareTest, EverythingItChangedIsPutBackWhenItGoes) {
    const PathImports imports;
    ASSERT_NE(imports.module(), nullptr);
    const void* const entry = reinterpret_cast<const void*>(KernelVolumeQuery());
    const auto entryBefore = EntryBytes(entry);
    struct Slot {
        void** at;
        void* before;
    };
    std::vector<Slot> slots;
    // Slots in the plug-in and in path_imports.dll are noted before any share exists.
    for (const HMODULE module : {host().module(), imports.module()})
        for (const WrappedImport& import : SlowShareFunctions())
            if (void** const at = ImportSlot(module, import.dll, import.function))
                slots.push_back({at, *at});
    // path_imports.dll alone gives one slot for each wrapped function, so at least five more must
    // come from the plug-in.
    ASSERT_GE(slots.size(), SlowShareFunctions().size() + 5) << "few imports to look at";

    {
        // A share of its own inside this block, so its destructor runs at the closing brace.
        SlowShare share('S', Folder(), kDelayMs);
        share.Attach(host().module());
        share.Attach(imports.module());
        share.Attach(host().module());  // a second time changes nothing
        // The kernel32 entry of the volume query is changed, as well as the import slots.
        EXPECT_NE(EntryBytes(entry), entryBefore);
        for (const Slot& slot : slots) EXPECT_NE(*slot.at, slot.before) << "a slot not wrapped";
    }
    EXPECT_EQ(EntryBytes(entry), entryBefore);
    for (const Slot& slot : slots) EXPECT_EQ(*slot.at, slot.before) << "a slot not put back";
    ULARGE_INTEGER free{}, total{};
    // With the share gone, the kernel32 query of S: fails again.
    EXPECT_FALSE(KernelVolumeQuery()("S:\\", &free, &total, nullptr)) << "S: still answers";
}

TEST_F(SlowShareTest, TheHostAttachesItAgainAfterEachLoad) {
    const SlowShare& share = Share();
    // Unload and Load give a new module with freshly bound slots, to which the host must attach
    // the share again.
    host().Unload();
    ASSERT_TRUE(host().Load());
    const auto getFileAttributes = PluginGetFileAttributesW();
    ASSERT_NE(getFileAttributes, nullptr);
    EXPECT_EQ(getFileAttributes(L"S:\\note.txt"),
              GetFileAttributesW(OnFolder(L"note.txt").c_str()));
    // Only the call above touched the share, and it ran on the test thread.
    EXPECT_EQ(share.TouchesOn(GetCurrentThreadId()), 1u);
}

TEST_F(SlowShareTest, ACallWaitingGoesOnWhenTheShareComesBackOrGoes) {
    const DWORD expected = GetFileAttributesW(OnFolder(L"note.txt").c_str());
    for (const bool goes : {false, true}) {
        SCOPED_TRACE(goes ? "the share goes" : "the share comes back");
        // kForeverMs keeps the call waiting until the test lets it go.
        auto share = std::make_unique<SlowShare>('S', Folder(), kForeverMs);
        share->Attach(host().module());
        const auto getFileAttributes = PluginGetFileAttributesW();
        ASSERT_NE(getFileAttributes, nullptr);
        std::promise<DWORD> answered;
        std::future<DWORD> answer = answered.get_future();
        // The call blocks, so it runs on its own thread, and its answer arrives through the
        // promise.
        std::thread caller([&answered, getFileAttributes] {
            answered.set_value(getFileAttributes(L"S:\\note.txt"));
        });
        // Waiting for the first touch makes sure the call is held in the share before it is let
        // go.
        ASSERT_TRUE(share->WaitForTouches(1, 30000)) << "the call never came";
        if (goes) {
            // Resetting destroys the share while the call waits; in the other pass the delay drops
            // to zero.
            share.reset();
        } else {
            share->SetDelay(0);
        }
        // The bound only ends the wait for a call that was never let go.
        const bool ended = answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!ended) {
            // Detached so that FAIL's return, with the thread still joinable, does not end the
            // process through std::terminate.
            caller.detach();
            FAIL() << "the waiting call was not let go";
        }
        caller.join();
        // Either way the call goes on to the real folder and gives note.txt's attributes.
        EXPECT_EQ(answer.get(), expected) << "the call did not go on to the folder";
    }
}

// ---- Through the plug-in and the reference host's command line ---------------------------------

TEST_F(SlowShareTest, TheClickCommandOnTheDriveStartsTheProgramInTheFolder) {
    ASSERT_NO_FATAL_FAILURE(CopyRecorderIntoFolder());
    // The !! pairs mark the program path on S:; from and "the share" are its arguments.
    WriteSettings("[Spacegauge1]\r\nCommand=!!S:\\click_recorder.exe!! from \"the share\"\r\n");
    const SlowShare& share = Share();
    InitAndCreate();
    host().Draw(1);  // reads the command
    host().Click(0);
    // The recorder ran from the folder with two arguments, the quoted one kept whole.
    EXPECT_EQ(RecorderArguments(), "arg=from;arg=the share;");
    const std::vector<ShareTouch> touches = share.Touches();
    EXPECT_TRUE(std::any_of(touches.begin(), touches.end(), [](const ShareTouch& touch) {
        // The plug-in's ShellExecuteA is recorded with the path that stood between the !! pairs.
        return touch.function == "ShellExecuteA" && touch.path == "S:\\click_recorder.exe";
    }));
}

TEST_F(SlowShareTest, TheReferenceHostSetsItUpFromItsCommandLineAndReportsTheDocksThread) {
    WriteSettings("[Spacegauge1]\r\nIconSource=S:\\icon.png\r\nCommand=\r\n");
    const std::wstring image = ReferenceHost::HostFolder() + L"slow_share_run.png";
    // The share spec names S, 50 and the folder, the values Share() passes; then come the steps
    // init, create, a draw saved to the image file, finalize and unload, all within 120 seconds.
    const ProgramRun run =
        RunProgramBeside(L"refhost.exe",
                         L"--test \"slowshare:S:50:" + Folder() + L"\" init create:1:1 \"draw:1:" +
                             image + L"\" finalize unload",
                         120000);
    // The image is not examined; only the program's output is.
    DeleteFileW(image.c_str());
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitCode, 0u) << run.output;

    std::smatch summary;
    ASSERT_TRUE(std::regex_search(
        run.output, summary, std::regex(R"(slow share: (\d+) calls, (\d+) on the dock's thread)")))
        << run.output;
    // The summary counts every call through the share and, of those, the ones made on the dock's
    // thread.
    const std::size_t calls = std::stoul(summary[1]), onDock = std::stoul(summary[2]);
    EXPECT_GE(calls, 1u) << "the icon on the drive was never looked for\n" << run.output;
    EXPECT_LE(onDock, calls);
    const std::regex line(R"(  slow share touched by \w+ on the dock's thread \(.*\))");
    const auto lines = std::distance(
        std::sregex_iterator(run.output.begin(), run.output.end(), line), std::sregex_iterator());
    // The output has one line for each call on the dock's thread, so the number of lines must
    // equal the count in the summary.
    EXPECT_EQ(std::size_t(lines), onDock) << run.output;
}

}  // namespace
}  // namespace refhost
