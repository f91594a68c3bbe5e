/*
 * Checks NewFileAttributes against a table of old attribute sets, each row labelled through
 * SCOPED_TRACE so that a failing case names itself.
 */
#include "win32/new_file_attributes.h"

#include <gtest/gtest.h>

namespace spacegauge {
namespace {

using namespace file_attribute;

// The rows give old files both with and without the archive bit, which the new file gets either
// way, and pair read-only with hidden to show that only hidden survives.
TEST(NewFileAttributesTest, CarryHiddenSystemNotIndexedAndSetTheArchiveBit) {
    const struct {
        const char* what;
        std::uint32_t old, expected;
    } cases[] = {
        {"a plain file a backup has taken", 0, kArchive},
        {"a plain file not yet backed up", kArchive, kArchive},
        {"hidden, backed up", kHidden, kHidden | kArchive},
        {"hidden and system, backed up", kHidden | kSystem, kHidden | kSystem | kArchive},
        {"not indexed", kNotContentIndexed | kArchive, kNotContentIndexed | kArchive},
        {"read-only is not carried", kReadOnly | kHidden, kHidden | kArchive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NewFileAttributes(c.old), c.expected);
    }
}

}  // namespace
}  // namespace spacegauge
