# One static library per folder of src/. A library's include path holds its own folder and,
# through what it links, those of the floors below it, so an include that climbs a floor
# (or reaches sideways to a folder not linked) does not compile.
#
#   spacegauge_folder(<name> [PORTABLE src...] [WINDOWS src...] [LINKS target...]
#                     [NATIVE_TESTS src...] [WINDOWS_TESTS src...])
#
# PORTABLE sources build in every tree; WINDOWS sources in the MinGW trees only. NATIVE_TESTS
# become <name>_tests in the native tree; WINDOWS_TESTS become <name>_tests.exe in the x64
# tree, run under wine64.
function(spacegauge_folder name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PORTABLE;WINDOWS;LINKS;NATIVE_TESTS;WINDOWS_TESTS")
    set(target spacegauge_${name})
    set(sources ${arg_PORTABLE})
    if(WIN32)
        list(APPEND sources ${arg_WINDOWS})
    endif()
    # <build>/include/<name>/<name> -> src/<name>: "<name>/x.h" resolves, nothing else does.
    set(include_root ${PROJECT_BINARY_DIR}/include/${name})
    file(MAKE_DIRECTORY ${include_root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${name} SYMBOLIC)
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${include_root})
        target_link_libraries(${target} PUBLIC ${arg_LINKS})
        if(WIN32)
            # The system's import libraries after every folder that needs them.
            target_link_libraries(${target} PUBLIC ${WIN_LIBS})
        endif()
        target_compile_options(${target} PRIVATE -Wall -Wextra)
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${include_root})
        target_link_libraries(${target} INTERFACE ${arg_LINKS})
    endif()

    if(NOT WIN32 AND arg_NATIVE_TESTS AND NOT SPACEGAUGE_FUZZ)
        add_executable(${name}_tests ${arg_NATIVE_TESTS})
        target_link_libraries(${name}_tests PRIVATE ${target} GTest::gtest_main)
        gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST)
    endif()
    if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND arg_WINDOWS_TESTS)
        add_executable(${name}_tests ${arg_WINDOWS_TESTS})
        set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${STAGE_DIR})
        target_link_libraries(${name}_tests PRIVATE ${target} GTest::gtest_main ${WIN_LIBS})
        target_link_options(${name}_tests PRIVATE ${STATIC_RUNTIME})
        gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                             PROPERTIES TIMEOUT 120)
    endif()
endfunction()
