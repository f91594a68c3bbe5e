#pragma once
// Which control shows and edits each field of the settings record: one row per field, in the
// order of the settings keys, which is the order the dialog fills and stores them in. The
// keys' names, defaults and text forms stay in the key table; this one is about controls.
// Each kind of binding pairs a kind of control with the one field type it holds, so a field
// bound to the wrong control does not compile.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "dialog/form_layout.h"
#include "settings/settings_record.h"

namespace spacegauge {

// `Kind` is the kind of control the binding edits.
template <typename Field, ComponentKind Kind>
struct Binding {
    static constexpr ComponentKind kind = Kind;
    Component control;
    Field SettingsRecord::*field;
};

// The open-picture dialog's file name, kept in the thread's code page.
struct IconPathBinding : Binding<std::wstring, ComponentKind::OpenPictureDialog> {};
struct EditTextBinding : Binding<std::string, ComponentKind::EditBox> {};
struct SpinValueBinding : Binding<std::int32_t, ComponentKind::SpinBox> {};
struct ColorBinding : Binding<ColorValue, ComponentKind::ColorBox> {};
struct DriveLetterBinding : Binding<char, ComponentKind::DriveBox> {};
struct CheckedBinding : Binding<bool, ComponentKind::CheckBox> {};
struct ListIndexBinding : Binding<std::int32_t, ComponentKind::DropDownList> {};

using FieldBinding = std::variant<IconPathBinding, EditTextBinding, SpinValueBinding, ColorBinding,
                                  DriveLetterBinding, CheckedBinding, ListIndexBinding>;

// Change and Clear set the icon at once, through this row.
inline constexpr IconPathBinding kIconBinding{{Component::dlgIcon, &SettingsRecord::IconSource}};

// clang-format off
inline constexpr std::array<FieldBinding, 13> kFieldBindings{{
    kIconBinding,
    SpinValueBinding{{Component::SpinEditLabelSize, &SettingsRecord::LabelSize}},
    ColorBinding{{Component::ColorBox1, &SettingsRecord::LabelColor}},
    EditTextBinding{{Component::EditLabel, &SettingsRecord::LabelText}},
    DriveLetterBinding{{Component::DriveComboBox1, &SettingsRecord::Drive}},
    EditTextBinding{{Component::EditCommand, &SettingsRecord::Command}},
    SpinValueBinding{{Component::SpinEditUpdate, &SettingsRecord::Update}},
    CheckedBinding{{Component::CheckBoxOutline, &SettingsRecord::DrawOutline}},
    SpinValueBinding{{Component::SpinEditOutline, &SettingsRecord::OutlineWidth}},
    ColorBinding{{Component::ColorBoxOutline, &SettingsRecord::OutlineColor}},
    ListIndexBinding{{Component::ComboBoxH, &SettingsRecord::HorizontalPos}},
    ListIndexBinding{{Component::ComboBoxV, &SettingsRecord::VerticalPos}},
    EditTextBinding{{Component::EditCaption, &SettingsRecord::DockletCaption}},
}};
// clang-format on

inline constexpr Component BoundControl(const FieldBinding& binding) {
    return std::visit([](const auto& row) { return row.control; }, binding);
}

// The kind of control a binding edits.
inline constexpr ComponentKind BoundKind(const FieldBinding& binding) {
    return std::visit([](const auto& row) { return row.kind; }, binding);
}

inline constexpr bool SameField(const FieldBinding& a, const FieldBinding& b) {
    return std::visit(
        [](const auto& x, const auto& y) {
            if constexpr (std::is_same_v<decltype(x.field), decltype(y.field)>) {
                return x.field == y.field;
            } else {
                return false;
            }
        },
        a, b);
}

// No control shows two fields, and no field has two controls.
constexpr bool EachBoundOnce() {
    for (std::size_t i = 0; i < kFieldBindings.size(); ++i) {
        for (std::size_t j = i + 1; j < kFieldBindings.size(); ++j) {
            if (BoundControl(kFieldBindings[i]) == BoundControl(kFieldBindings[j])) return false;
            if (SameField(kFieldBindings[i], kFieldBindings[j])) return false;
        }
    }
    return true;
}
static_assert(EachBoundOnce());

}  // namespace spacegauge
