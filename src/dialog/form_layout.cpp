/*
 * Holds the settings form's window description and its component table as compile-time data, and
 * hands them out through the accessors below. A component's enum value is its row's index, so the
 * table must list rows in the order the Component enum declares them; TableIsConsistent enforces
 * this and the other table rules when the code is compiled. ControlId gives each component its
 * window id, and ComponentWithId maps an id back by searching the whole table.
 */
#include "dialog/form_layout.h"

namespace spacegauge {
namespace {

using enum ComponentKind;
using enum Component;

constexpr FormDescription kFormDescription{
    .caption = "Spacegauge Settings",
    .clientWidth = 387,
    .clientHeight = 471,
    .fontName = L"Tahoma",
    .fontHeight = 11,
    .listItemHeight = 16,
    .dropDownCount = 8,
};

// Memo1's content. As text-area text, its lines are separated by CR LF, and the last line has no
// line break after it.
constexpr char kPlaceholderHelp[] =
    "Placeholder for Values:\r\n"
    "$rp = remaining percent\r\n"
    "$rgb = remaing gigabyte\r\n"
    "$up = used percent\r\n"
    "$ugb = used gigabyte\r\n"
    "$tgb = total gigabyte\r\n"
    "$lb = Line break\r\n"
    "add a dot (.) for one digit \r\n"
    "after comma:\r\n"
    "$rp = 23, $rp. = 23.3";

// clang-format off
constexpr std::array<ComponentRow, kComponentCount> kComponents{{
    // name, kind, parent, {left, top, width, height}, tab, text, field, min, max, modal result,
    // flags
    {"BtChange", Button, kForm, {10, 160, 145, 25}, 2, "Change"},
    {"BtClear", Button, kForm, {10, 192, 145, 25}, 3, "Clear"},
    {"Image1", PictureView, kForm, {10, 10, 145, 145}, kNoTabStop, ""},
    {"Button2", Button, kForm, {223, 438, 75, 25}, 0, "OK", kNoField, 0, 0, 1, kDefaultButton},
    {"Button3", Button, kForm, {302, 438, 75, 25}, 1, "Cancel", kNoField, 0, 0, 2},
    {"dlgIcon", OpenPictureDialog, kForm, {}, kNoTabStop, "PNG-Images\n*.png"},
    {"GroupBox1", GroupBox, kForm, {176, 8, 201, 49}, 4, "Drive   "},
    {"GroupBox2", GroupBox, kForm, {176, 64, 201, 257}, 5, "Label   "},
    {"EditLabel", EditBox, GroupBox2, {40, 66, 153, 21}, 0, ""},
    {"Label1", Text, GroupBox2, {7, 67, 26, 13}, kNoTabStop, "Text:", EditLabel},
    {"Label2", Text, GroupBox2, {8, 21, 23, 13}, kNoTabStop, "Size:", SpinEditLabelSize},
    {"SpinEditLabelSize", SpinBox, GroupBox2, {40, 18, 57, 22}, 1, "", kNoField, 10, 100},
    {"Label3", Text, GroupBox2, {8, 44, 29, 13}, kNoTabStop, "Color:", ColorBox1},
    {"DriveComboBox1", DriveBox, GroupBox1, {8, 19, 185, 19}, 0, ""},
    {"ColorBox1", ColorBox, GroupBox2, {40, 42, 153, 22}, 2, ""},
    {"Memo1", TextArea, GroupBox2, {40, 89, 153, 87}, 3, kPlaceholderHelp},
    {"GroupBox3", GroupBox, kForm, {8, 328, 369, 104}, 6, "Docklet    "},
    {"Label4", Text, GroupBox3, {8, 48, 60, 13}, kNoTabStop, "Run on click:", EditCommand},
    {"EditCommand", EditBox, GroupBox3, {72, 46, 281, 21}, 0, ""},
    {"Label5", Text, GroupBox3, {8, 23, 123, 13}, kNoTabStop, "Refresh every (seconds):",
     SpinEditUpdate},
    {"SpinEditUpdate", SpinBox, GroupBox3, {136, 21, 73, 22}, 1, "", kNoField, 1, 3600},
    {"Label6", Text, GroupBox3, {218, 25, 134, 13}, kNoTabStop, "(lower = higher CPU Usage)",
     SpinEditUpdate},
    {"Label7", Text, GroupBox2, {101, 22, 88, 13}, kNoTabStop, "(% of icon-height)",
     SpinEditLabelSize},
    {"GroupBox4", GroupBox, kForm, {8, 248, 161, 73}, 7, "Label outline     "},
    {"ColorBoxOutline", ColorBox, GroupBox4, {40, 43, 113, 22}, 0, ""},
    {"SpinEditOutline", SpinBox, GroupBox4, {40, 18, 57, 22}, 1, "", kNoField, 1, 50},
    {"Label8", Text, GroupBox4, {6, 46, 29, 13}, kNoTabStop, "Color:", ColorBoxOutline},
    {"Label9", Text, GroupBox4, {6, 21, 32, 13}, kNoTabStop, "Width:", SpinEditOutline},
    {"CheckBoxOutline", CheckBox, GroupBox2, {8, 228, 121, 17}, 4, "Draw label outline"},
    {"Label10", Text, GroupBox2, {8, 181, 79, 13}, kNoTabStop, "Vertical position:", ComboBoxV},
    {"ComboBoxV", DropDownList, GroupBox2, {104, 178, 90, 21}, 5, "Top\nMiddle\nBottom",
     kNoField, 0, 0, 0, kAutoDropDown},
    {"Label11", Text, GroupBox2, {8, 205, 92, 13}, kNoTabStop, "Horizontal position:",
     ComboBoxH},
    {"ComboBoxH", DropDownList, GroupBox2, {104, 202, 90, 21}, 6, "Left\nCenter\nRight"},
    {"Label12", Text, GroupBox3, {8, 72, 44, 13}, kNoTabStop, "Caption: ", EditCaption},
    {"EditCaption", EditBox, GroupBox3, {72, 70, 281, 21}, 2, ""},
}};
// clang-format on

// Rows are indexed by Component; containers are group boxes; every text has a field that
// takes the focus, in the same container.
constexpr bool TableIsConsistent() {
    for (const ComponentRow& row : kComponents) {
        // kForm equals Count, one past the end of the table, so it is tested first and never used
        // as an index. Any other parent must be a group box.
        if (row.parent != kForm && kComponents[static_cast<int>(row.parent)].kind != GroupBox) {
            return false;
        }
        // Texts, and only texts, name a field. For example, Label1 naming EditLabel passes, but a
        // button that named a field would fail.
        if ((row.kind == Text) != (row.field != kNoField)) return false;
        if (row.field != kNoField) {
            const ComponentRow& field = kComponents[static_cast<int>(row.field)];
            // The field must share the text's container and must take the focus. For example,
            // Label4 in GroupBox3 names EditCommand, which is also in GroupBox3 and has tab 0.
            if (field.parent != row.parent || field.tab == kNoTabStop) return false;
        }
    }
    // Checks that rows line up with enum values. A row inserted or dropped before either of these
    // two would shift its name to another index and fail.
    return kComponents[static_cast<int>(EditCaption)].name == "EditCaption" &&
           kComponents[static_cast<int>(GroupBox4)].name == "GroupBox4";
}
// Any break of these rules stops the build instead of surfacing at run time.
static_assert(TableIsConsistent());

// Components without a modal result get ids from 100 up, which stays clear of the modal results 1
// and 2.
constexpr int kFirstControlId = 100;

}  // namespace

const FormDescription& Form() {
    return kFormDescription;
}

const std::array<ComponentRow, kComponentCount>& Components() {
    return kComponents;
}

// Only valid for real components. kForm and kNoField both equal Count, which lies past the table.
const ComponentRow& Row(Component component) {
    return kComponents[static_cast<int>(component)];
}

int ControlId(Component component) {
    const ComponentRow& row = Row(component);
    // For example, Button2 has modal result 1 and so gets id 1, the same as IDOK. DriveComboBox1,
    // at index 13, gets id 113.
    return row.modalResult != 0 ? row.modalResult : kFirstControlId + static_cast<int>(component);
}

std::optional<Component> ComponentWithId(int id) {
    // Each of the table's components is compared in order. An id that no component has yields
    // nullopt. For example, 103 finds nothing, because Button2 at index 3 uses id 1.
    for (int i = 0; i < kComponentCount; ++i) {
        if (ControlId(static_cast<Component>(i)) == id) return static_cast<Component>(i);
    }
    return std::nullopt;
}

}  // namespace spacegauge
