#include "label/volume_path.h"

#include <gtest/gtest.h>

namespace spacegauge {
namespace {

TEST(QueryDirectory, KeepsDirectoryAndEndsInBackslash) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"c:\\", "c:\\"},
        {"C:\\Data\\x.txt", "C:\\Data\\"},
        {"C:\\Data\\", "C:\\Data\\"},
        {"C:", "C:\\"},
        {"C:x.txt", "C:\\"},
        {"", "\\"},
        {"x.txt", "\\"},
        {"\\\\server\\share\\dir\\file", "\\\\server\\share\\dir\\"},
        {"C:\\a:b", "C:\\a:\\"},  // a later ':' wins over an earlier '\'
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QueryDirectory(c.path), c.expected) << "path " << c.path;
    }
}

TEST(DriveRootPath, OneSpellingForEitherCase) {
    EXPECT_EQ(DriveRootPath('c'), "c:\\");
    EXPECT_EQ(DriveRootPath('C'), "c:\\");
    EXPECT_EQ(DriveRootPath('z'), DriveRootPath('Z'));
    // Not a letter: left as it is, so that the query fails as it would for the text itself.
    EXPECT_EQ(DriveRootPath('1'), "1:\\");
    EXPECT_EQ(DriveRootPath('\xC4'), "\xC4:\\");
}

}  // namespace
}  // namespace spacegauge
