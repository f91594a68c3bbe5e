#pragma once
// The INI file object. Reads go straight to the file through the Windows profile functions, so
// a change made by hand shows at the next read; a save writes the whole file at once.
#include <cstdint>
#include <string>
#include <vector>

#include "settings/ini_text.h"

namespace spacegauge {

// The bytes that lead a double-byte character in the code page (CP_ACP: the system's).
LeadBytes CodePageLeadBytes(unsigned codePage);

class TIniFile {
  public:
    explicit TIniFile(std::string fileName);
    ~TIniFile();  // flushes what the profile functions may still hold for the file
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return fileName_; }

    // At most 2047 characters; a value in matching quotes comes back without them.
    std::string ReadString(const std::string& section, const char* key,
                           const std::string& fallback) const;

    // Stores the entries into the section, in order, laid out as that many profile writes
    // would lay them out, in the file's own encoding. The new file is written beside the old
    // one and takes its place in one step: the old file stays whole, byte for byte, until the
    // new one is complete, and does when the save fails. The saves of two processes take
    // turns. Throws Exception("Unable to write to <file>") when the save fails.
    void WriteSection(const std::string& section, const std::vector<IniEntry>& entries);

  private:
    std::string fileName_;
};

}  // namespace spacegauge
