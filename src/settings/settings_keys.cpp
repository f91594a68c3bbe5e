/*
 * Holds the thirteen key rows in the writer's order and hands them out two ways: the array itself,
 * and an array of pointers into it sorted by readStep. The pointers stay valid because kKeys is a
 * namespace-scope constant that lives as long as the program.
 */
#include "settings/settings_keys.h"

#include <algorithm>

namespace spacegauge {
namespace {

using R = SettingsRecord;
using enum TextForm;

// clang-format off
const std::array<SettingsKey, 13> kKeys{{
    // read as, written as, default, form, bad value boxed, field, read step
    {"Iconsource", "IconSource", nullptr, IconPath, false, &R::IconSource, 1},
    {"LabelSize", "LabelSize", "24", Integer, true, &R::LabelSize, 3},
    {"LabelColor", "LabelColor", "$ffffff", Colour, true, &R::LabelColor, 2},
    {"LabelText", "LabelText", "C: $up%", Text, false, &R::LabelText, 4},
    {"Drive", "Drive", "c", DriveLetter, true, &R::Drive, 5},
    {"Command", "Command", "!!explorer.exe!! /e, C:", Command, false, &R::Command, 6},
    {"Update", "Update", "60", Integer, true, &R::Update, 7},
    {"DrawOutline", "DrawOutline", "1", Flag, false, &R::DrawOutline, 8},
    {"OutlineWidth", "OutlineWidth", "1", Integer, false, &R::OutlineWidth, 9},
    {"OutlineColor", "OutlineColor", "$00A6671A", Colour, true, &R::OutlineColor, 10},
    {"HorizontalPos", "HorizontalPos", "1", Integer, false, &R::HorizontalPos, 11},
    {"VerticalPos", "VerticalPos", "2", Integer, false, &R::VerticalPos, 12},
    {"DockletCaption", "DockletCaption", "Drive: C -  Free: $rgb.gb - Total: $tgb.gb", Text, false,
     &R::DockletCaption, 13},
}};
// clang-format on

}  // namespace

const std::array<SettingsKey, 13>& SettingsKeys() {
    return kKeys;
}

const std::array<const SettingsKey*, 13>& SettingsKeysInReadOrder() {
    // Built once, on the first call. Each readStep from 1 to 13 appears in exactly one row, so the
    // unstable sort still has a single result. For example, LabelColor (step 2) comes before
    // LabelSize (step 3), the reverse of the table.
    static const std::array<const SettingsKey*, 13> ordered = [] {
        std::array<const SettingsKey*, 13> rows{};
        for (std::size_t i = 0; i < kKeys.size(); ++i) rows[i] = &kKeys[i];
        std::sort(rows.begin(), rows.end(), [](const SettingsKey* a, const SettingsKey* b) {
            return a->readStep < b->readStep;
        });
        return rows;
    }();
    return ordered;
}

}  // namespace spacegauge
