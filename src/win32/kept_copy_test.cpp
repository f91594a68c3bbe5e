/*
 * Tests four things: that a kept copy round-trips, that partial or altered copies are rejected,
 * the cut-short judgement on sample file contents, and the copy's name.
 */
#include "win32/kept_copy.h"

#include <gtest/gtest.h>

namespace spacegauge {
namespace {

// The before body is 12 bytes and the written one 14, so a grown file holds 2 zero bytes past the
// old end.
const KeptCopy kCopy{0x1234ABCD, 0x0001000200030004ull, "[S]\r\nk=old\r\n", "[S]\r\nk=newer\r\n"};

TEST(KeptCopyTest, ReadsBackWhatWasKept) {
    for (const KeptCopy& copy : {kCopy, KeptCopy{0, 0, "", "[S]\r\n"}, KeptCopy{1, 2, "x", ""},
                                 KeptCopy{7, 8, std::string("a\0\nb", 4), "\n\n"}}) {
        const std::optional<KeptCopy> back = KeptCopyFromBytes(KeptCopyBytes(copy));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->volume, copy.volume);
        EXPECT_EQ(back->index, copy.index);
        EXPECT_EQ(back->before, copy.before);
        EXPECT_EQ(back->written, copy.written);
    }
}

// A copy whose own write stopped (a crash, a full disk) belongs to a write that never began.
TEST(KeptCopyTest, APartOfACopyIsNone) {
    const std::string whole = KeptCopyBytes(kCopy);
    // Every proper prefix must fail, from a missing magic line to a body one byte short.
    for (std::size_t size = 0; size < whole.size(); ++size)
        EXPECT_FALSE(KeptCopyFromBytes(whole.substr(0, size)).has_value()) << size;
    std::string changed = whole;
    // Flips a bit inside the written body: the sizes still agree, so only the checksum catches it.
    changed[changed.size() - 3] ^= 1;
    EXPECT_FALSE(KeptCopyFromBytes(changed).has_value());
    // One extra byte breaks the size sum.
    EXPECT_FALSE(KeptCopyFromBytes(whole + "x").has_value());
    // Plain file content lacks the magic line.
    EXPECT_FALSE(KeptCopyFromBytes("[S]\r\nk=v\r\n").has_value());
}

TEST(KeptCopyTest, TellsAWriteCutShortFromAWholeFile) {
    const std::string old = kCopy.before, fresh = kCopy.written;  // the new one is longer
    const struct {
        const char* what;
        std::string now;
        bool cutShort;
    } cases[] = {
        {"the old bytes: the write never began", old, false},
        {"the new bytes: the write was complete", fresh, false},
        {"room taken, nothing written yet", old + std::string(fresh.size() - old.size(), '\0'),
         true},
        {"half written over the grown file",
         fresh.substr(0, 8) + old.substr(8) + std::string(fresh.size() - old.size(), '\0'), true},
        {"written to the old size only", fresh.substr(0, old.size()), true},
        {"another program saved something else", "[S]\r\nk=other\r\n", false},
        {"another program saved the same size", "[S]\r\nk=xyz\r\n", false},
        {"a longer file", fresh + "[T]\r\n", false},
        {"no file content at all", "", false},
    };
    // In the half-written case, byte 7 is the new 'n' and byte 8 the old 'l', followed by two
    // zeros. The same-size save by another program fails at byte 7, where 'x' is neither 'o' nor
    // 'n'.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsCutShortWrite(kCopy, c.now), c.cutShort);
    }
    // A shorter new file: the old size stays until the end is set.
    const KeptCopy shrinking{1, 2, "[S]\r\nk=a longer one\r\n", "[S]\r\nk=b\r\n"};
    // The new bytes followed by the rest of the old ones keep the old size, and each byte matches
    // one side.
    EXPECT_TRUE(IsCutShortWrite(
        shrinking, shrinking.written + shrinking.before.substr(shrinking.written.size())));
    EXPECT_FALSE(IsCutShortWrite(shrinking, shrinking.written));
}

TEST(KeptCopyTest, IsNamedAfterTheFile) {
    EXPECT_EQ(KeptCopyName(0x1234ABCD, 0x0001000200030004ull), L"sgk1234ABCD0001000200030004.tmp");
    EXPECT_NE(KeptCopyName(1, 2), KeptCopyName(1, 3));
}

}  // namespace
}  // namespace spacegauge
