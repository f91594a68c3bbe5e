#include "settings/ini_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "settings/ini_encoding.h"
#include "win32/exception.h"
#include "win32/file_path_lock.h"
#include "win32/text_convert.h"
#include "win32/whole_file.h"

namespace spacegauge {
namespace {

// How long a save waits for another process's save of the same file. A dock that holds the
// turn longer is stuck (a slow share, a slow flush); the save then goes ahead without it: its
// swap reads the file again first and starts over when another save came in between.
constexpr DWORD kLockPatience = 3000;
// A file that keeps changing while we save is not fought over for ever. Another program that
// saves the file with the profile functions does it in bursts: the pauses between tries, which
// grow, let a burst end before the tries run out.
constexpr int kAttempts = 10;
constexpr DWORD kFirstPause = 10;
constexpr DWORD kLongestPause = 250;

// Saves of this process that hold their turn. One the dock makes from inside another's waits
// has the turn too (it is the same thread's), and must not take the other's temporary file for
// a leftover. Only the thread that holds the turn changes it.
std::atomic<int> g_savesInTurn{0};

class InTurn {
  public:
    explicit InTurn(bool held) : held_(held) {
        if (held_) outermost_ = g_savesInTurn++ == 0;
    }
    ~InTurn() {
        if (held_) --g_savesInTurn;
    }
    InTurn(const InTurn&) = delete;
    InTurn& operator=(const InTurn&) = delete;
    bool outermost() const { return held_ && outermost_; }

  private:
    bool held_;
    bool outermost_ = false;
};

// The profile functions take a path of fewer than MAX_PATH characters, relative ones made full.
bool OpenableByProfileFunctions(const std::wstring& name) {
    wchar_t full[MAX_PATH];
    const DWORD n = GetFullPathNameW(name.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH;
}

std::u16string SystemAnsiToUtf16(std::string_view text) {
    const std::wstring wide = AnsiToWide(text);
    return std::u16string(wide.begin(), wide.end());
}

}  // namespace

LeadBytes CodePageLeadBytes(unsigned codePage) {
    LeadBytes lead;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
        if (IsDBCSLeadByteEx(codePage, BYTE(byte))) lead.set(byte);
    return lead;
}

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

TIniFile::~TIniFile() {
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, fileName_.c_str());
}

std::string TIniFile::ReadString(const std::string& section, const char* key,
                                 const std::string& fallback) const {
    char buffer[2048];
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key, fallback.c_str(), buffer,
                                             sizeof buffer, fileName_.c_str());
    return std::string(buffer, n);
}

void TIniFile::WriteSection(const std::string& section, const std::vector<IniEntry>& entries) {
    const Exception failed("Unable to write to " + fileName_);
    const std::wstring name = AnsiToWide(fileName_);
    // A file the profile functions cannot open (Windows' do not, Wine's read defaults) would
    // hold settings no dock ever reads.
    if (!OpenableByProfileFunctions(name)) throw failed;
    const FilePathLock turn(L"Spacegauge.settings", name, kLockPatience);
    const InTurn inTurn(turn.held());
    // Through a symbolic link the save goes to the file it leads to; the link stays, also one
    // whose file is not there yet.
    if (!MakeFileBehindLinkLeadingNowhere(name)) throw failed;
    const std::wstring path = FileBehindLinks(name);
    if (inTurn.outermost()) RemoveLeftoverTemporaryFiles(path);
    DWORD pause = kFirstPause;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (attempt > 1) {
            PauseAnsweringSent(pause);
            pause = std::min(pause * 2, kLongestPause);
        }
        FileContents old;
        if (!ReadWholeFile(path, old)) break;
        const std::string bytes = WithIniEntriesInBytes(
            old.bytes, section, entries, SystemAnsiToUtf16, CodePageLeadBytes(CP_ACP));
        const FileSwap swap = SwapInWholeFile(path, old, bytes);
        if (swap == FileSwap::Done) return;
        if (swap == FileSwap::Failed) break;
    }
    throw failed;
}

}  // namespace spacegauge
