# The DLL, the reference host and the Windows-side tests (MinGW cross builds).
# One compiler per tree. The x86 tree builds the product with the Win32 thread model; its
# reference host needs std::thread, so a tree of its own builds it with POSIX threads
# (SPACEGAUGE_X86_HOST) into the same stage folder.
option(SPACEGAUGE_X86_HOST "Build only the reference host and the click recorder" OFF)
set(SPACEGAUGE_STAGE_DIR ${CMAKE_BINARY_DIR}/stage CACHE PATH "Folder laid out like a dock")
set(STAGE_DIR ${SPACEGAUGE_STAGE_DIR})
set(PLUGIN_DIR ${STAGE_DIR}/Docklets/Spacegauge)
set(WIN_LIBS gdiplus comctl32 comdlg32 shell32 gdi32 user32 mpr uxtheme ole32)
# Imports must be system DLLs only: no libstdc++, libgcc or winpthread beside the DLL.
set(STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

if(SPACEGAUGE_X86_HOST)
    include(cmake/reference_host.cmake)
    return()
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT CMAKE_CXX_COMPILER MATCHES "-win32$")
    message(FATAL_ERROR "The x86 product needs the Win32 thread model compiler, not "
                        "${CMAKE_CXX_COMPILER}: configure ${CMAKE_BINARY_DIR} afresh")
endif()

# The ground floor: Win32 helpers every part may use.
add_library(spacegauge_win32 STATIC src/win32/error_box.cpp src/win32/text_convert.cpp
            src/win32/message_wait.cpp src/win32/module_thread.cpp src/win32/error_mode.cpp
            src/win32/background_worker.cpp src/win32/plugin_lifetime.cpp
            src/win32/whole_file.cpp src/win32/file_path_lock.cpp)
target_include_directories(spacegauge_win32 PUBLIC src)
target_link_libraries(spacegauge_win32 PUBLIC spacegauge_core)
# The INI file object, also linked straight into the Windows-side tests.
add_library(spacegauge_ini STATIC src/settings/ini_file.cpp)
target_link_libraries(spacegauge_ini PUBLIC spacegauge_core spacegauge_win32)

set(PLUGIN_SOURCES
    src/plugin/spacegauge.cpp
    src/plugin/docklet_flows.cpp
    src/host/host_services.cpp
    src/settings/settings_paths.cpp
    src/settings/settings_store.cpp
    src/label/refresh_mailbox.cpp
    src/label/clock_thread.cpp
    src/render/docklet_paint.cpp
    src/render/label_passes.cpp
    src/render/icon_layers.cpp
    src/launch/command_launch.cpp)
# The volume query and label expansion, also linked straight into the Windows-side tests.
add_library(spacegauge_volume STATIC src/label/disk_query.cpp src/label/cluster_space.cpp
            src/label/expand_label.cpp)
target_link_libraries(spacegauge_volume PUBLIC spacegauge_core spacegauge_win32)
# Picture files read, decoded and scaled on workers: for the docklet's icon and the dialog's
# previews.
add_library(spacegauge_pictures STATIC src/render/bitmap_pixels.cpp src/render/picture_file.cpp
            src/render/kept_pictures.cpp)
target_link_libraries(spacegauge_pictures PUBLIC spacegauge_core spacegauge_win32)

include(src/dialog/dialog_sources.cmake OPTIONAL)
if(NOT DIALOG_SOURCES)
    message(FATAL_ERROR "src/dialog/dialog_sources.cmake must set DIALOG_SOURCES")
endif()

configure_file(src/plugin/version.rc.in ${CMAKE_BINARY_DIR}/version.rc @ONLY)
add_library(Spacegauge SHARED ${PLUGIN_SOURCES} ${DIALOG_SOURCES} src/plugin/spacegauge.def
            ${CMAKE_BINARY_DIR}/version.rc)
set_target_properties(Spacegauge PROPERTIES PREFIX "" OUTPUT_NAME Spacegauge
                      RUNTIME_OUTPUT_DIRECTORY ${PLUGIN_DIR})
target_compile_options(Spacegauge PRIVATE -Wall -Wextra)
target_link_libraries(Spacegauge PRIVATE spacegauge_volume spacegauge_pictures spacegauge_ini
                      ${WIN_LIBS})
# No link timestamp, so a release build gives the same bytes twice.
target_link_options(Spacegauge PRIVATE ${STATIC_RUNTIME} -Wl,--enable-stdcall-fixup -Wl,--no-insert-timestamp
                    -Wl,-Map=${CMAKE_BINARY_DIR}/Spacegauge.map)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # Windows XP (5.1) refuses an image that asks for a newer system: say 5.1 rather than
    # leave it to the linker's default.
    target_link_options(Spacegauge PRIVATE -Wl,--subsystem,windows:5.1 -Wl,--major-os-version,5
                        -Wl,--minor-os-version,1)
endif()

find_program(PYTHON3 NAMES python3 REQUIRED PATHS /usr/bin NO_DEFAULT_PATH)
add_custom_command(OUTPUT ${PLUGIN_DIR}/default.png
                   COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/tools/make_default_icon.py
                           ${PLUGIN_DIR}/default.png
                   DEPENDS tools/make_default_icon.py)
add_custom_target(default_icon ALL DEPENDS ${PLUGIN_DIR}/default.png)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    include(ExternalProject)
    ExternalProject_Add(x86_host
        SOURCE_DIR ${CMAKE_SOURCE_DIR}
        BINARY_DIR ${CMAKE_BINARY_DIR}/host
        CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-mingw-x86-posix.cmake
                   -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DSPACEGAUGE_X86_HOST=ON
                   -DSPACEGAUGE_STAGE_DIR=${STAGE_DIR} -DGTEST_SOURCE_DIR=${GTEST_SOURCE_DIR}
        BUILD_ALWAYS ON
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS ${STAGE_DIR}/refhost.exe ${STAGE_DIR}/click_recorder.exe)
    add_dependencies(x86_host Spacegauge default_icon)
else()
    include(cmake/reference_host.cmake)
    add_dependencies(refhost Spacegauge default_icon)
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    file(GLOB WINE_TEST_SOURCES CONFIGURE_DEPENDS tests/wine/*_test.cpp)
    list(REMOVE_ITEM WINE_TEST_SOURCES ${CMAKE_SOURCE_DIR}/tests/wine/dialog_test.cpp)
    # The dialog is tested on its own, linked in directly (its manifest resource must be
    # linked as an object, not taken from a static library).
    add_executable(dialog_tests tests/wine/dialog_test.cpp ${DIALOG_SOURCES}
                   src/settings/settings_paths.cpp)
    set_target_properties(dialog_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${STAGE_DIR})
    target_include_directories(dialog_tests PRIVATE src)
    target_link_libraries(dialog_tests PRIVATE spacegauge_pictures spacegauge_core spacegauge_win32
                          GTest::gtest_main ${WIN_LIBS} oleacc oleaut32)
    target_link_options(dialog_tests PRIVATE ${STATIC_RUNTIME})
    add_dependencies(dialog_tests default_icon)
    gtest_discover_tests(dialog_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES RESOURCE_LOCK plugin_folder TIMEOUT 120)
    # A dock that saves its settings over and over, for the test of two docks saving at once.
    add_executable(ini_saver tests/support/ini_saver.cpp)
    set_target_properties(ini_saver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${STAGE_DIR})
    target_link_libraries(ini_saver PRIVATE spacegauge_ini)
    target_link_options(ini_saver PRIVATE ${STATIC_RUNTIME})
    add_executable(wine_tests ${WINE_TEST_SOURCES} tests/wine/wine_test_support.cpp
                   tests/wine/pass_by_pass_reference.cpp tests/wine/shell_call_recorder.cpp)
    set_target_properties(wine_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${STAGE_DIR})
    target_include_directories(wine_tests PRIVATE tests/wine)
    target_link_libraries(wine_tests PRIVATE refhost_harness spacegauge_volume spacegauge_ini
                          spacegauge_pictures
                          GTest::gtest_main)
    target_link_options(wine_tests PRIVATE ${STATIC_RUNTIME})
    add_dependencies(wine_tests Spacegauge default_icon click_recorder path_imports ini_saver)
    # Imports every function a slow share wraps, for the slow share tests to call through.
    add_library(path_imports SHARED tests/wine/path_imports.cpp)
    set_target_properties(path_imports PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${STAGE_DIR})
    target_link_libraries(path_imports PRIVATE ${WIN_LIBS})
    target_link_options(path_imports PRIVATE ${STATIC_RUNTIME})
    # One DLL folder and one settings file for all: the tests take turns. A test's time limit
    # only ends one that hangs. The 20000 x 20000 docklet takes a minute and a half of
    # processor time to draw here and several minutes on a busy machine, so it has its own.
    gtest_discover_tests(wine_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         TEST_FILTER "-*/Huge"
                         PROPERTIES RESOURCE_LOCK plugin_folder TIMEOUT 120)
    gtest_discover_tests(wine_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         TEST_FILTER "*/Huge"
                         PROPERTIES RESOURCE_LOCK plugin_folder TIMEOUT 1500)
endif()

# The x86 product is checked statically on every test run.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_test(NAME x86_dll_static_checks
             COMMAND bash ${CMAKE_SOURCE_DIR}/tools/check_x86_dll.sh
                     ${PLUGIN_DIR}/Spacegauge.dll ${CMAKE_BINARY_DIR}/Spacegauge.map)
    # Loads on Windows XP SP3 and later: imports, header fields, TLS. The fixture is a DLL
    # that breaks each rule, to show the check fails where it should.
    add_test(NAME x86_dll_loads_on_xp
             COMMAND bash ${CMAKE_SOURCE_DIR}/tools/check_xp_loadable.sh ${PLUGIN_DIR}/Spacegauge.dll)
    add_library(xp_check_fixture SHARED tools/xp_check_fixture.c)
    set_target_properties(xp_check_fixture PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY
                          ${CMAKE_BINARY_DIR}/fixtures RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixtures)
    target_link_libraries(xp_check_fixture PRIVATE advapi32)
    target_link_options(xp_check_fixture PRIVATE ${STATIC_RUNTIME} -Wl,--subsystem,windows:6.0
                        -Wl,--major-os-version,6 -Wl,--minor-os-version,0)
    add_test(NAME x86_xp_check_catches_a_vista_dll
             COMMAND bash ${CMAKE_SOURCE_DIR}/tools/check_xp_loadable_test.sh
                     $<TARGET_FILE:xp_check_fixture>)
endif()

# ---- Long run ---------------------------------------------------------------------------------
# soak.exe draws one docklet for a given time while its surroundings change and reports the
# process's resources (scripts/soak.sh); a short run of it is one of the Windows-side tests.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_executable(soak tests/support/soak.cpp)
    set_target_properties(soak PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${STAGE_DIR})
    target_link_libraries(soak PRIVATE refhost_harness psapi)
    target_link_options(soak PRIVATE ${STATIC_RUNTIME})
    add_dependencies(soak Spacegauge default_icon)
    add_dependencies(wine_tests soak)
endif()

# ---- Outline benchmark ------------------------------------------------------------------------
# outline_bench.exe times draws with and without the outline against the pass-by-pass drawing
# (scripts/bench.sh); not a test.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_executable(outline_bench refhost/outline_bench.cpp tests/wine/pass_by_pass_reference.cpp
                   src/render/label_passes.cpp src/render/bitmap_pixels.cpp)
    set_target_properties(outline_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${STAGE_DIR})
    target_include_directories(outline_bench PRIVATE tests/wine)
    target_link_libraries(outline_bench PRIVATE refhost_harness spacegauge_core)
    target_link_options(outline_bench PRIVATE ${STATIC_RUNTIME})
    add_dependencies(outline_bench Spacegauge default_icon)
endif()

# ---- Dock's thread benchmark ------------------------------------------------------------------
# dock_thread_bench.exe times what slow shares, slow drives and big pictures cost the dock's
# thread (scripts/bench.sh); not a test.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_executable(dock_thread_bench refhost/dock_thread_bench.cpp)
    set_target_properties(dock_thread_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${STAGE_DIR})
    target_link_libraries(dock_thread_bench PRIVATE refhost_harness)
    target_link_options(dock_thread_bench PRIVATE ${STATIC_RUNTIME})
    add_dependencies(dock_thread_bench Spacegauge default_icon click_recorder)
endif()
