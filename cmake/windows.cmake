# What every MinGW tree shares: the folder laid out like a dock, the system libraries and a
# runtime linked in.
set(SPACEGAUGE_STAGE_DIR ${CMAKE_BINARY_DIR}/stage CACHE PATH "Folder laid out like a dock")
set(STAGE_DIR ${SPACEGAUGE_STAGE_DIR})
set(PLUGIN_DIR ${STAGE_DIR}/Docklets/Spacegauge)
set(WIN_LIBS gdiplus comctl32 comdlg32 shell32 gdi32 user32 mpr uxtheme ole32)
# Imports must be system DLLs only: no libstdc++, libgcc or winpthread beside the DLL.
set(STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

if(NOT SPACEGAUGE_X86_HOST AND CMAKE_SIZEOF_VOID_P EQUAL 4
   AND NOT CMAKE_CXX_COMPILER MATCHES "-win32$")
    message(FATAL_ERROR "The x86 product needs the Win32 thread model compiler, not "
                        "${CMAKE_CXX_COMPILER}: configure ${CMAKE_BINARY_DIR} afresh")
endif()
