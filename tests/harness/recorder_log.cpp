/*
 * Waits for the recorder's log in the folder, checking every 20 ms, then reads it whole, deletes
 * it and splits it into lines, keeping the cmdline= line and each arg= line.
 */
#include "recorder_log.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "wait_until.h"

namespace refhost {

RecorderLog TakeRecorderLog(const std::wstring& folder, DWORD milliseconds) {
    const std::wstring path = folder + L"click_recorder.log";
    const auto written = [&] {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    // On timeout the default log is returned, with written false.
    if (!WaitUntil(written, milliseconds, 20)) return {};
    std::string text;
    {
        std::ifstream in(std::filesystem::path(path), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Deleted so the next start's log is waited for afresh.
    DeleteFileW(path.c_str());
    RecorderLog log;
    log.written = true;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // The prefixes are 8 and 4 characters long; a later cmdline= line overwrites an earlier
        // one.
        if (line.rfind("cmdline=", 0) == 0) log.cmdline = line.substr(8);
        if (line.rfind("arg=", 0) == 0) log.args.push_back(line.substr(4));
        start = end + 1;
    }
    return log;
}

}  // namespace refhost
