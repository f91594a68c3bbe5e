/*
 * Loads a picture file into a movable global memory block, then hands that block to a COM stream
 * from which GDI+ decodes a bitmap. ReadPictureFile comes first, and DecodePictureBytes then takes
 * its block over. The size bounds are applied three times: to the file's length, to the size its
 * header states, and to the decoded width and height.
 */
#include "render/picture_file.h"

#include <vector>

#include "render/picture_limits.h"

namespace spacegauge {
namespace {

using namespace Gdiplus::DllExports;

// High 1 and low 2 give 0x100000002.
std::uint64_t Join(DWORD high, DWORD low) {
    return std::uint64_t(high) << 32 | low;
}

}  // namespace

PictureBytes ReadPictureFile(const std::wstring& path) {
    PictureBytes bytes;
    const ScopedHandle file(CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return bytes;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return bytes;
    if (std::uint64_t(size.QuadPart) > kMaxPictureFileBytes) {
        bytes.outcome = PictureOutcome::TooLarge;
        return bytes;
    }
    // An empty file still gets a one-byte block; bytes.size is then 0, since the loop never runs.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(size.QuadPart ? size.QuadPart : 1));
    if (!memory) return bytes;
    auto* data = static_cast<BYTE*>(GlobalLock(memory));
    std::uint64_t read = 0;
    while (data && read < std::uint64_t(size.QuadPart)) {
        const DWORD chunk =
            DWORD(std::min<std::uint64_t>(std::uint64_t(size.QuadPart) - read, 1 << 20));
        DWORD got = 0;
        // A failed read, or one that returns nothing, stops the loop, and the length check below
        // then frees the block.
        if (!ReadFile(file.get(), data + read, chunk, &got, nullptr) || got == 0) break;
        read += got;
    }
    if (data) GlobalUnlock(memory);
    if (!data || read != std::uint64_t(size.QuadPart)) {
        GlobalFree(memory);
        return bytes;
    }
    bytes.memory = memory;
    bytes.size = read;
    return bytes;
}

namespace {

// What the first bytes say of the picture's size, before GDI+ is asked to decode it.
bool HeaderTooLarge(HGLOBAL memory, std::uint64_t size) {
    const auto* data = static_cast<const std::uint8_t*>(GlobalLock(memory));
    if (!data) return false;
    // Only the first 64 KiB are searched. A header no reader recognises lets decoding go ahead,
    // leaving the check to the decoded size.
    const auto header =
        PictureSizeFromHeader({data, std::size_t(std::min<std::uint64_t>(size, 64 << 10))});
    GlobalUnlock(memory);
    return header && PictureTooLarge(*header);
}

}  // namespace

FileStamp StampOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return {};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    return {true, Join(data.nFileSizeHigh, data.nFileSizeLow),
            Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime)};
}

DecodedPicture DecodePictureBytes(PictureBytes& bytes) {
    DecodedPicture picture;
    // A TooLarge from reading carries over, because such bytes hold no memory.
    picture.outcome = bytes.outcome;
    if (!bytes.memory) return picture;
    if (HeaderTooLarge(bytes.memory, bytes.size)) {
        picture.outcome = PictureOutcome::TooLarge;
        return picture;
    }
    // The stream frees the memory when it goes.
    if (CreateStreamOnHGlobal(bytes.memory, TRUE, picture.stream.out()) != S_OK) return picture;
    // The stream now owns the block, and clearing this keeps the PictureBytes destructor from
    // freeing it as well.
    bytes.memory = nullptr;
    // This is set before decoding, so any later failure that is not about size reports
    // NotAPicture.
    picture.outcome = PictureOutcome::NotAPicture;
    if (GdipCreateBitmapFromStream(picture.stream.get(), picture.bitmap.out()) != Gdiplus::Ok ||
        !picture.bitmap) {
        picture.bitmap.reset();
        return picture;
    }
    GdipGetImageWidth(picture.bitmap.get(), &picture.width);
    GdipGetImageHeight(picture.bitmap.get(), &picture.height);
    // This is checked again because pictures whose headers the readers do not know arrive here
    // unchecked.
    if (PictureTooLarge({picture.width, picture.height})) {
        picture.bitmap.reset();
        picture.outcome = PictureOutcome::TooLarge;
        return picture;
    }
    picture.outcome = PictureOutcome::Decoded;
    return picture;
}

}  // namespace spacegauge
