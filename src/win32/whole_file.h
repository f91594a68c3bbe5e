#pragma once
// A file read whole, and a new one put in its place in one step: the new bytes are written
// beside it and flushed, and only then take its name, so a full disk, a crash or a power cut
// leaves either the old file or the new one, never a part of either.
#include <windows.h>

#include <string>
#include <string_view>

namespace spacegauge {

struct FileContents {
    bool exists = false;
    std::string bytes;
    DWORD attributes = 0;
};

// False when the file is there but cannot be read, or its folder cannot be reached; a missing
// file is read as one that does not exist.
bool ReadWholeFile(const std::wstring& path, FileContents& contents);

enum class FileSwap {
    Done,
    // The file appeared or went since it was read: read it again and start over.
    Changed,
    Failed,
};

// Puts `bytes` in the place of the file at `path`, which was read as `was`: onto the file,
// keeping its attributes, security and other streams, or, when there was none, as a new file
// that takes no other's place. The temporary file beside it never outlives the call. On
// Failed, or on Changed, the file is as it was.
FileSwap SwapInWholeFile(const std::wstring& path, const FileContents& was, std::string_view bytes);

}  // namespace spacegauge
