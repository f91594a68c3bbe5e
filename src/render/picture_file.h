#pragma once
// Picture files, read and decoded where a stall cannot reach the dock: everything here may take
// as long as the file's drive takes to answer (a share whose server is gone, a card reader with
// no card), so it runs on a background worker, never on the dock's thread.
#include <windows.h>
#include <gdiplus.h>
#include <objidl.h>

#include <atomic>
#include <cstdint>
#include <string>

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

// A decoded picture. The file is read whole at once and closed, so that it is neither held open
// nor locked while the picture is in use; the stream holds its bytes for GDI+.
struct DecodedPicture {
    PictureOutcome outcome = PictureOutcome::Unreadable;
    ScopedComStream stream;
    ScopedGpBitmap bitmap;  // only when decoded; released before the stream
    std::uint32_t width = 0, height = 0;
};

// Reads and decodes the file; a picture past the bounds of picture_limits.h is not decoded.
// `read`, when given, is set once the file's bytes are in: what is left is the processor's work.
DecodedPicture DecodePictureFile(const std::wstring& path, std::atomic<bool>* read = nullptr);

}  // namespace spacegauge
