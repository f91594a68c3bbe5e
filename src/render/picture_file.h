#pragma once
// Picture files, read and decoded where a stall cannot reach the dock: everything here may take
// as long as the file's drive takes to answer (a share whose server is gone, a card reader with
// no card), so it runs on a background worker, never on the dock's thread.
#include <windows.h>
#include <gdiplus.h>
#include <objidl.h>

#include <cstdint>
#include <string>
#include <utility>

#include "win32/scoped_handles.h"

namespace spacegauge {

// What identifies a file's contents for the plug-in: when it changes, the picture is read again.
struct FileStamp {
    bool isFile = false;  // false: nothing there, or a folder
    std::uint64_t size = 0;
    std::uint64_t written = 0;  // last write time
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::wstring& path);

enum class PictureOutcome { Decoded, Unreadable, NotAPicture, TooLarge };

// A picture file's bytes, read whole at once and closed, so that the file is neither held open
// nor locked while its picture is in use. Reading is the drive's work; decoding, the
// processor's.
struct PictureBytes {
    PictureBytes() = default;
    PictureBytes(PictureBytes&& other) noexcept
        : outcome(other.outcome), memory(std::exchange(other.memory, nullptr)), size(other.size) {}
    PictureBytes& operator=(PictureBytes&&) = delete;
    ~PictureBytes() {
        if (memory) GlobalFree(memory);
    }
    PictureOutcome outcome = PictureOutcome::Unreadable;  // TooLarge: not read at all
    HGLOBAL memory = nullptr;                             // movable, as a stream takes it
    std::uint64_t size = 0;
};

// A decoded picture; the stream holds its bytes for GDI+.
struct DecodedPicture {
    PictureOutcome outcome = PictureOutcome::Unreadable;
    ScopedComStream stream;
    ScopedGpBitmap bitmap;  // only when decoded; released before the stream
    std::uint32_t width = 0, height = 0;
};

// Reads the file; one past the bounds of picture_limits.h is not read.
PictureBytes ReadPictureFile(const std::wstring& path);

// Decodes the bytes, taking them over; a picture past the bounds of picture_limits.h is not
// decoded. GDI+ must be running on the calling thread's behalf.
DecodedPicture DecodePictureBytes(PictureBytes& bytes);

}  // namespace spacegauge
