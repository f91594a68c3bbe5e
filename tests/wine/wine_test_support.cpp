/*
 * Provides the fixture and helpers for tests run on the Windows side under Wine. Each test starts
 * by deleting the settings file, then creates a GDI+ session, a message-box watcher and a
 * reference host that loads the plug-in, and releases them in reverse order. Tests drive the host
 * through InitAndCreate and exchange settings through files in the plug-in folder. They wait by
 * pumping the host's messages against a tick-count deadline. Free helpers count this process's
 * threads, read a test volume's query counter, wait for the DLL to unload, run a program beside
 * the executable with its output piped back, and reach the Unix side through Wine.
 */
#include "wine_test_support.h"

#include <tlhelp32.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace refhost {

void PluginTest::SetUp() {
    // Deleting before the host loads means the plug-in starts with no settings left by an earlier
    // test.
    DeleteFileA(SettingsPath().c_str());
    gdiplus_ = std::make_unique<GdiplusSession>();
    boxes_ = std::make_unique<MessageBoxWatcher>();
    host_ = std::make_unique<ReferenceHost>();
    // A failed load ends the test here, so no later call dereferences a host without the plug-in.
    ASSERT_TRUE(host_->loaded()) << "Spacegauge.dll did not load";
}

void PluginTest::TrustTestVolumes() {
    // TearDown clears this variable after the host is gone, so the value lasts only for the
    // current test.
    SetEnvironmentVariableW(L"SPACEGAUGE_PROMPT_MS", L"60000");
}

void PluginTest::TearDown() {
    // The host is released first because it was created last, before the watcher and GDI+ session
    // it was created after.
    host_.reset();  // finalizes and unloads
    SetEnvironmentVariableW(L"SPACEGAUGE_PROMPT_MS", nullptr);
    boxes_.reset();
    gdiplus_.reset();
    DeleteFileA(SettingsPath().c_str());
}

void PluginTest::InitAndCreate(InstanceId id, std::int32_t index, HostRect rect) {
    // An ASSERT here returns only from this helper, not from the calling test.
    ASSERT_TRUE(host().Initialize().ok());
    host().SetInstance(id, index, rect);
    ASSERT_TRUE(host().Create(id).ok());
}

std::string PluginTest::PluginFolderA() {
    return ToUtf8(ReferenceHost::PluginFolder());
}
std::string PluginTest::SettingsPath() {
    // PluginFolderA ends in a backslash, so plain concatenation yields a path inside the folder.
    return PluginFolderA() + "settings.ini";
}
std::string PluginTest::DefaultIconPath() {
    return PluginFolderA() + "default.png";
}

void PluginTest::WriteFile(const std::string& path, const std::string& content) {
    // Binary mode writes "\r\n" unchanged, and trunc drops any earlier content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string PluginTest::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields an empty string.
    text << in.rdbuf();
    return text.str();
}

bool PluginTest::FileExists(const std::string& path) {
    // Any attributes count, so a directory also reports true.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool PluginTest::PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
    // Example: at tick 1000 with the default 30000, the wait gives up at tick 31000. Because done
    // is tested first, a condition that already holds returns true even with 0 ms.
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!done()) {
        if (GetTickCount64() >= deadline) return false;
        host().Pump(20);
    }
    return true;
}

bool PluginTest::ProvokeRequestInFlight(InstanceId id) {
    for (int round = 0; round < 12; ++round) {
        // Each round writes a new label, "round 0", "round 1" and so on, so every draw sees a
        // changed text. Twelve rounds of at most 1500 ms bound the attempt to about 18 s plus
        // drawing time.
        WriteSettings("[Spacegauge1]\r\nUpdate=1\r\nCommand=\r\nLabelText=round " +
                      std::to_string(round) + "\r\n");
        host().Draw(id);
        if (host().WaitForRequestInFlight(1500)) return true;
    }
    return false;
}

bool LibraryLeaves() {
    // There are at most 400 rounds of 50 ms, about 20 s in all, and each round empties this
    // thread's message queue before sleeping.
    for (int i = 0; i < 400 && GetModuleHandleW(L"Spacegauge.dll"); ++i) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(50);
    }
    return GetModuleHandleW(L"Spacegauge.dll") == nullptr;
}

VolumeQueries::VolumeQueries(char letter)
    : file_(CreateFileA((std::string(1, letter) + ":\\queries").c_str(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)) {}

long long VolumeQueries::Count() const {
    // At most 31 bytes are read, which leaves the last zero so that strtoll sees a terminated
    // string.
    char text[32] = {};
    DWORD read = 0;
    // The volume answers every read afresh, so reading from the start gives the count now.
    OVERLAPPED from{};
    // A failed open, a failed read or an empty read all give -1.
    if (!file_ || !ReadFile(file_.get(), text, sizeof text - 1, &read, &from) || read == 0)
        return -1;
    return std::strtoll(text, nullptr, 10);
}

int ThreadCount() {
    // A thread snapshot lists the threads of every process whatever the id argument is, so the
    // loop filters on the owner.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

ProgramRun RunProgramBeside(const std::wstring& program, const std::wstring& arguments,
                            DWORD milliseconds) {
    ProgramRun run;
    const std::wstring path = ReferenceHost::HostFolder() + program;
    std::wstring command = L"\"" + path + L"\" " + arguments;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readRaw = nullptr, writeRaw = nullptr;
    if (!CreatePipe(&readRaw, &writeRaw, &inherit, 0)) return run;
    const spacegauge::ScopedHandle readEnd(readRaw);
    spacegauge::ScopedHandle writeEnd(writeRaw);
    // This keeps the child from inheriting the read end; it gets only the write end.
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info{};
    run.started = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &info);
    if (!run.started) return run;
    // After the child holds its own copy of the write end, this copy is closed, so only the child
    // and the processes it starts remain as writers.
    writeEnd.reset();
    const spacegauge::ScopedHandle process(info.hProcess), thread(info.hThread);
    // The lambda reads only the bytes PeekNamedPipe reports, so it never blocks on a pipe that a
    // lingering descendant keeps open.
    const auto drain = [&] {
        DWORD available = 0;
        char buffer[4096];
        while (PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &available, nullptr) &&
               available > 0) {
            DWORD n = 0;
            if (!ReadFile(readEnd.get(), buffer, sizeof buffer, &n, nullptr) || n == 0) return;
            run.output.append(buffer, n);
        }
    };
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    run.ended = true;
    // Polling every 50 ms keeps draining the pipe, so a full pipe buffer cannot stall the child.
    while (WaitForSingleObject(process.get(), 50) == WAIT_TIMEOUT) {
        drain();
        if (GetTickCount64() >= deadline) {
            TerminateProcess(process.get(), 99);
            WaitForSingleObject(process.get(), 5000);
            run.ended = false;
            break;
        }
    }
    // This picks up output written between the last poll and the exit.
    drain();
    GetExitCodeProcess(process.get(), &run.exitCode);
    return run;
}

// Runs a program of the Unix side and waits for it: Wine starts it, `start /wait` waits.
bool RunUnixProgram(const std::wstring& commandLine) {
    std::wstring command = L"start.exe /wait /unix " + commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return false;
    // The wait result is ignored, so this returns true even if the program is still running after
    // 10 s.
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

std::wstring UnixPath(const std::string& windowsPath) {
    using Convert = char*(CDECL*)(const wchar_t*);
    // The call takes this export from kernel32, so without it GetProcAddress returns null and the
    // result is empty.
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return {};
    char* unix = convert(FromUtf8(windowsPath).c_str());
    if (!unix) return {};
    const std::wstring path = FromUtf8(unix);
    // The returned name is on the process heap, so it is freed there once it has been copied.
    HeapFree(GetProcessHeap(), 0, unix);
    return path;
}

}  // namespace refhost
