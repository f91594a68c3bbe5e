/*
 * Runs table-driven checks on the drive-to-folder path helpers. Each table uses drive S and
 * compares the result of OnDrive, OntoFolder or BackOntoDrive with the expected text. The last
 * test runs the wchar_t forms on non-ASCII names and checks that a move followed by the move back
 * gives the original path.
 */
#include "share_path.h"

#include <gtest/gtest.h>

namespace refhost {
namespace {

TEST(SharePath, OnDriveTakesEitherCaseAndTheLongPrefix) {
    const struct {
        const char* path;
        bool on;
    } cases[] = {
        {"S:", true},
        {"s:\\", true},
        {"S:\\a\\b.png", true},
        {"S:a", true},
        {"\\\\?\\S:\\a", true},
        {"\\\\.\\s:", true},
        {"T:\\a", false},
        {"S", false},
        {"", false},
        {"\\\\S\\share", false},
        {"\\\\?\\T:\\a", false},
        {"a\\S:\\b", false},
    };
    for (const auto& c : cases) {
        // Each path is checked with the letter given in both cases, so only the drive in the path
        // decides the result, never the case of the letter argument.
        EXPECT_EQ(OnDrive<char>(c.path, 'S'), c.on) << c.path;
        EXPECT_EQ(OnDrive<char>(c.path, 's'), c.on) << c.path;
    }
}

TEST(SharePath, OntoFolderPutsTheFolderInPlaceOfTheDrive) {
    const struct {
        const char* path;
        const char* folder;
        const char* moved;
    } cases[] = {
        {"S:\\a\\b.png", "Z:\\tmp\\share", "Z:\\tmp\\share\\a\\b.png"},
        {"s:\\a\\b.png", "Z:\\tmp\\share\\", "Z:\\tmp\\share\\a\\b.png"},
        {"S:\\", "Z:\\tmp\\share", "Z:\\tmp\\share\\"},
        {"S:", "Z:\\tmp\\share\\", "Z:\\tmp\\share"},
        {"S:a.png", "Z:\\tmp\\share", "Z:\\tmp\\share\\a.png"},
        {"\\\\?\\S:\\a.png", "Z:\\tmp\\share", "\\\\?\\Z:\\tmp\\share\\a.png"},
        {"S:\\a", "Z:\\", "Z:\\a"},
        {"S:", "Z:\\", "Z:\\"},
        {"T:\\a.png", "Z:\\tmp\\share", "T:\\a.png"},
        {"", "Z:\\tmp\\share", ""},
    };
    // The folder's trailing backslash is dropped or kept so that no separator is doubled. "S:"
    // onto "Z:\tmp\share\" gives "Z:\tmp\share", but onto the root "Z:\" the backslash stays.
    for (const auto& c : cases)
        EXPECT_EQ(OntoFolder<char>(c.path, 'S', c.folder), c.moved) << c.path;
}

TEST(SharePath, BackOntoDriveUndoesTheMove) {
    const struct {
        const char* path;
        const char* back;
    } cases[] = {
        {"Z:\\tmp\\share\\a\\b.png", "S:\\a\\b.png"},
        {"z:\\TMP\\Share\\b.png", "S:\\b.png"},
        {"Z:\\tmp\\share\\", "S:\\"},
        {"Z:\\tmp\\share", "S:"},
        {"Z:\\tmp\\shared\\b.png", "Z:\\tmp\\shared\\b.png"},
        {"Z:\\tmp\\b.png", "Z:\\tmp\\b.png"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The folder is given with a trailing backslash, yet the same path without one still maps
        // back to a bare "S:". "Z:\tmp\shared" is left as it is, because the folder must end at a
        // separator to match.
        EXPECT_EQ(BackOntoDrive<char>(c.path, 's', "Z:\\tmp\\share\\"), c.back) << c.path;
    }
}

TEST(SharePath, WideTextMovesAlike) {
    const std::wstring folder = L"Z:\\tmp\\\u00e9t\u00e9";
    const std::wstring moved = OntoFolder<wchar_t>(L"S:\\\u4e2d.png", 'S', folder);
    EXPECT_EQ(moved, folder + L"\\\u4e2d.png");
    EXPECT_EQ(BackOntoDrive<wchar_t>(moved, 'S', folder), L"S:\\\u4e2d.png");
    EXPECT_TRUE(OnDrive<wchar_t>(L"s:\\x", 'S'));
}

}  // namespace
}  // namespace refhost
