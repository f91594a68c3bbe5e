// Plays a dock that saves its docklet's settings again and again while another dock does the
// same to the same file:
//   ini_saver.exe FILE SECTION ROUNDS READY_EVENT GO_EVENT
// It sets the named event READY_EVENT, waits for GO_EVENT, then saves "Round=1" up to
// "Round=ROUNDS" into its section. Before each save it looks for what its own save before
// stored: a save of the other dock that had read the file before it and replaced it after
// would have lost it. Prints what went wrong; exit code 0 when nothing did.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "settings/ini_file.h"
#include "win32/exception.h"
#include "win32/text_convert.h"
#include "win32/whole_file.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: ini_saver FILE SECTION ROUNDS READY_EVENT GO_EVENT\n");
        return 2;
    }
    const std::string file = argv[1];
    const std::string section = argv[2];
    const int rounds = std::atoi(argv[3]);
    const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[4]);
    const HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, argv[5]);
    if (!ready || !go) {
        std::fprintf(stderr, "cannot open the events\n");
        return 2;
    }
    SetEvent(ready);
    WaitForSingleObject(go, 60000);

    const std::wstring widePath = spacegauge::AnsiToWide(file);
    spacegauge::TIniFile ini(file);
    int lost = 0, failed = 0;
    for (int round = 1; round <= rounds; ++round) {
        if (round > 1) {
            spacegauge::FileContents now;
            const std::string mine =
                "[" + section + "]\r\nRound=" + std::to_string(round - 1) + "\r\n";
            if (!spacegauge::ReadWholeFile(widePath, now) ||
                now.bytes.find(mine) == std::string::npos) {
                if (++lost <= 5)
                    std::printf("round %d of %s was lost\n", round - 1, section.c_str());
            }
        }
        try {
            ini.WriteSection(section, {{"Round", std::to_string(round)}});
        } catch (const spacegauge::Exception& e) {
            if (++failed <= 5) std::printf("round %d: %s\n", round, e.what());
        }
    }
    std::printf("%s: %d rounds, %d lost, %d failed\n", section.c_str(), rounds, lost, failed);
    return lost == 0 && failed == 0 ? 0 : 1;
}
