# The settings dialog: window, controls and their behaviour (Win32, comctl32, GDI+).
set(DIALOG_SOURCES
    src/dialog/form_settings.cpp
    src/dialog/form_layout.cpp
    src/dialog/form_builder.cpp
    src/dialog/group_box.cpp
    src/dialog/spin_edit.cpp
    src/dialog/color_box.cpp
    src/dialog/drive_combo.cpp
    src/dialog/drive_info.cpp
    src/dialog/picture_view.cpp
    src/dialog/open_picture_dialog.cpp
    src/dialog/list_entry_drawing.cpp
    src/dialog/control_text.cpp
    src/dialog/window_subclass.cpp
    src/dialog/visual_styles.cpp
    src/dialog/window_dpi.cpp
    src/dialog/dialog_manifest.rc)
