// Opened by the click tests through the shell: writes the command line it was started with,
// then each argument as the C runtime split it, to click_recorder.log beside itself. The log
// appears whole, by a rename, so a reader that sees it has all of it.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string log(path, n);
    log = log.substr(0, log.find_last_of('\\') + 1) + "click_recorder.log";
    const std::string part = log + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) return 1;
    std::fprintf(f, "cmdline=%s\n", GetCommandLineA());
    for (int i = 1; i < argc; ++i) std::fprintf(f, "arg=%s\n", argv[i]);
    if (std::fclose(f) != 0) return 1;
    return MoveFileExA(part.c_str(), log.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
