/*
 * Tests PathRoot on narrow spellings of drives, shares, device-namespace prefixes and rootless
 * names, on two shares of one server, and on wide paths with characters past ASCII; it also tests
 * FoldCase on ASCII letters and on high bytes.
 */
#include "win32/path_route.h"

#include <gtest/gtest.h>

namespace spacegauge {
namespace {

TEST(PathRoot, OneSpellingForEveryNameOfADriveOrShare) {
    const struct {
        const char* path;
        const char* root;
    } cases[] = {
        {"C:\\Program Files\\tool.exe", "c:"},
        {"c:/Program Files/tool.exe", "c:"},
        {"s:", "s:"},
        {"S:x.png", "s:"},
        {"\\\\?\\C:\\Data\\icon.png", "c:"},
        {"\\\\.\\C:", "c:"},
        {"//?/c:/data", "c:"},
        {"\\\\Server\\Share\\dir\\icon.png", "\\\\server\\share"},
        {"//server/share/a.png", "\\\\server\\share"},
        {"\\\\Server/Share\\a.png", "\\\\server\\share"},
        {"\\\\?\\UNC\\Server\\Share\\a.png", "\\\\server\\share"},
        {"\\\\?\\unc\\server\\share", "\\\\server\\share"},
        {"\\\\Server\\Share", "\\\\server\\share"},
        {"\\\\Server", "\\\\server"},
        {"\\\\?\\Volume{1234}\\icon.png", "\\\\?\\volume{1234}"},
        {"explorer.exe", ""},
        {"dir\\icon.png", ""},
        {"\\dir\\icon.png", ""},
        {"", ""},
    };
    // Each failure prints its input path, which tells the many rows apart.
    for (const auto& c : cases) EXPECT_EQ(PathRoot(std::string_view(c.path)), c.root) << c.path;
}

TEST(PathRoot, TwoSharesOnOneServerAreTwoRoots) {
    EXPECT_NE(PathRoot(std::string_view("\\\\?\\UNC\\srv\\one\\a")),
              PathRoot(std::string_view("\\\\?\\UNC\\srv\\two\\a")));
}

TEST(PathRoot, WidePathsKeepWhatTellsNamesApart) {
    EXPECT_EQ(PathRoot(std::wstring_view(L"S:\\\x0437\\Icon.png")), "s:");
    // The share's first character, U+00E9, is escaped as "?00e9", so it stays apart from U+00E8,
    // whose escape is "?00e8", as checked next.
    EXPECT_EQ(PathRoot(std::wstring_view(L"\\\\Srv\\\x00E9t\\a.png")), "\\\\srv\\?00e9t");
    EXPECT_NE(PathRoot(std::wstring_view(L"\\\\srv\\\x00E9")),
              PathRoot(std::wstring_view(L"\\\\srv\\\x00E8")));
    EXPECT_EQ(PathRoot(std::wstring_view(L"//Srv/Share/a.png")), "\\\\srv\\share");
}

TEST(FoldCase, LowersAsciiLettersOnly) {
    EXPECT_EQ(FoldCase("C:\\Data\\Ab"), "c:\\data\\ab");
    // Bytes past ASCII and the punctuation just outside 'A'-'Z' and 'a'-'z' ('@', '[', '`', '{')
    // are left as they are.
    EXPECT_EQ(FoldCase("\xC4\xD6@[`{"), "\xC4\xD6@[`{");
}

}  // namespace
}  // namespace spacegauge
