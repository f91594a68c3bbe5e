/*
 * Pins the key table: both name orders, one field per row of the type its form reads into, which
 * rows box bad values, and that each default text parses through the text-form functions to the
 * expected value.
 */
#include "settings/settings_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings/text_forms.h"

namespace spacegauge {
namespace {

TEST(SettingsKeys, AreTheThirteenInTheWritersOrder) {
    const char* const written[] = {"IconSource",    "LabelSize",    "LabelColor",    "LabelText",
                                   "Drive",         "Command",      "Update",        "DrawOutline",
                                   "OutlineWidth",  "OutlineColor", "HorizontalPos", "VerticalPos",
                                   "DockletCaption"};
    ASSERT_EQ(SettingsKeys().size(), std::size(written));
    for (std::size_t i = 0; i < std::size(written); ++i)
        EXPECT_STREQ(SettingsKeys()[i].writtenName, written[i]);
}

// Against the written order, the read order swaps only LabelColor and LabelSize; readStep must
// also run from 1 to 13 along the sorted rows.
TEST(SettingsKeys, AreReadInTheReadersOrderUnderTheReadersNames) {
    const char* const read[] = {"Iconsource",    "LabelColor",   "LabelSize",     "LabelText",
                                "Drive",         "Command",      "Update",        "DrawOutline",
                                "OutlineWidth",  "OutlineColor", "HorizontalPos", "VerticalPos",
                                "DockletCaption"};
    const auto& rows = SettingsKeysInReadOrder();
    for (std::size_t i = 0; i < std::size(read); ++i) {
        EXPECT_STREQ(rows[i]->readName, read[i]);
        EXPECT_EQ(rows[i]->readStep, int(i) + 1);
    }
}

TEST(SettingsKeys, HoldOneFieldEachOfTheTypeItsFormNeeds) {
    const auto& keys = SettingsKeys();
    // Two member pointers in the variant compare equal only when they hold the same alternative
    // and name the same member, so this pairwise check fails if two rows share a field.
    for (std::size_t i = 0; i < keys.size(); ++i)
        for (std::size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_FALSE(keys[i].field == keys[j].field)
                << keys[i].writtenName << " " << keys[j].writtenName;
    for (const SettingsKey& key : keys) {
        SCOPED_TRACE(key.writtenName);
        // The switch names each TextForm; a row whose field alternative differs from the one its
        // form reads into fails here.
        switch (key.form) {
            case TextForm::IconPath:
                EXPECT_TRUE(std::holds_alternative<std::wstring SettingsRecord::*>(key.field));
                break;
            case TextForm::Text:
            case TextForm::Command:
                EXPECT_TRUE(std::holds_alternative<std::string SettingsRecord::*>(key.field));
                break;
            case TextForm::DriveLetter:
                EXPECT_TRUE(std::holds_alternative<char SettingsRecord::*>(key.field));
                break;
            case TextForm::Integer:
            case TextForm::Colour:
                EXPECT_TRUE(std::holds_alternative<std::int32_t SettingsRecord::*>(key.field));
                break;
            case TextForm::Flag:
                EXPECT_TRUE(std::holds_alternative<bool SettingsRecord::*>(key.field));
                break;
        }
    }
}

// A bad value stops only keys whose form can fail: the strict integers, colours and drive.
TEST(SettingsKeys, BoxBadValuesOfLabelSizeUpdateColoursAndDriveOnly) {
    // Comparing whole sets catches a row boxed by mistake as well as one left unboxed.
    std::set<std::string> boxed;
    for (const SettingsKey& key : SettingsKeys())
        if (key.badValueBoxed) boxed.insert(key.writtenName);
    EXPECT_EQ(boxed, (std::set<std::string>{"LabelSize", "LabelColor", "Drive", "Update",
                                            "OutlineColor"}));
}

TEST(SettingsKeys, DefaultsReadAsTheirValues) {
    // Looks a row up by its written name. A null default becomes "(icon)" and an unknown name
    // "(none)", so a misspelled name fails the comparison without reading a null pointer.
    const auto text = [](const char* name) {
        for (const SettingsKey& key : SettingsKeys())
            if (std::string(key.writtenName) == name)
                return std::string(key.defaultText ? key.defaultText : "(icon)");
        return std::string("(none)");
    };
    EXPECT_EQ(text("IconSource"), "(icon)");
    // Colour and integer defaults are checked by value through the parsers; for example, "$ffffff"
    // must read as 0x00FFFFFF and "24" as 24.
    EXPECT_EQ(ColorFromText(text("LabelColor")), 0x00FFFFFF);
    EXPECT_EQ(StrictIntegerFromText(text("LabelSize")), 24);
    EXPECT_EQ(text("LabelText"), "C: $up%");
    EXPECT_EQ(text("Drive"), std::string(1, kDefaultDrive));
    // Each "!!" in the stored default must come back as a double quote, one on each side of
    // explorer.exe.
    EXPECT_EQ(CommandFromIniText(text("Command")), "\"explorer.exe\" /e, C:");
    EXPECT_EQ(StrictIntegerFromText(text("Update")), 60);
    EXPECT_EQ(StrictIntegerFromText(text("DrawOutline")), 1);
    EXPECT_EQ(StrictIntegerFromText(text("OutlineWidth")), 1);
    EXPECT_EQ(ColorFromText(text("OutlineColor")), 0x00A6671A);
    EXPECT_EQ(StrictIntegerFromText(text("HorizontalPos")), 1);
    EXPECT_EQ(StrictIntegerFromText(text("VerticalPos")), 2);
    EXPECT_EQ(text("DockletCaption"), "Drive: C -  Free: $rgb.gb - Total: $tgb.gb");
}

}  // namespace
}  // namespace spacegauge
