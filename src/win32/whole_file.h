#pragma once
// A file read whole, and new contents put in its place so that a reader never finds it missing
// and a crash, a full disk or a power cut never leaves only a part of it: the new bytes are
// written beside it and flushed, and only then take its name, in one rename over the old one.
// A file with more than one name (a hard link) is written in place instead, so that every name
// shows the new contents. That write keeps a copy of the old and new bytes beside the file
// (KeptCopyName) until it is complete; should it be cut short, the next swap of the file finds
// the copy and puts the old bytes back, and only when the file holds what a cut-short write
// leaves (IsCutShortWrite): a file saved since, by anyone, is never overwritten from it.
#include <windows.h>

#include <string>
#include <string_view>

namespace spacegauge {

struct FileContents {
    bool exists = false;
    std::string bytes;
    DWORD attributes = 0;
    FILETIME created{};
    DWORD links = 0;
    // Which file it is: a swap by someone else gives the name another one.
    DWORD volume = 0;
    ULONGLONG index = 0;
};

// False when the file is there but cannot be read, or its folder cannot be reached; a missing
// file is read as one that does not exist.
bool ReadWholeFile(const std::wstring& path, FileContents& contents);

// When `path` is a symbolic link to a file not there yet (a synced folder not yet filled),
// makes that file, empty, through the link, as the profile functions do: a rename onto the
// name would replace the link itself. False when the link leads nowhere and no file could be
// made there; true otherwise, when nothing needed making included.
bool MakeFileBehindLinkLeadingNowhere(const std::wstring& path);

enum class FileSwap {
    Done,
    // The file is no longer as it was read: read it again and start over.
    Changed,
    Failed,
};

// Puts `bytes` in the place of the file at `path` (a name no link leads on from), which was
// read as `was`: over the file, keeping its hidden, system and not-indexed attributes and its
// creation time and setting its archive bit, or, when there was none, as a new file that
// takes no other's place. Just before the swap the file is read again, with the saves of other
// processes held off; when it is no longer as `was`, nothing is swapped and the answer is
// Changed. A write in place cut short earlier is undone first (the answer is then Changed). On
// Failed or Changed the file is as it was, and nothing of ours beside it outlives the call.
FileSwap SwapInWholeFile(const std::wstring& path, const FileContents& was, std::string_view bytes);

// Pauses a save between its tries, answering what is sent to the thread meanwhile.
void PauseAnsweringSent(DWORD milliseconds);

// Removes the temporary files an earlier save of the folder's file left when its process
// ended in the middle (never a kept copy: the swap of its own file sees to that). Only for a
// caller whose turn it is to save: another save's temporary file may be on its way otherwise.
void RemoveLeftoverTemporaryFiles(const std::wstring& path);

}  // namespace spacegauge
