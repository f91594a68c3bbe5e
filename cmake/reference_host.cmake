# The reference host: plays the dock for the main job, the tests and anyone without a dock.
set(HARNESS_SOURCES refhost/host_harness.cpp refhost/msgbox_watcher.cpp refhost/png_writer.cpp
    refhost/window_mode.cpp refhost/dialog_shot.cpp ${HOST_CORE_SOURCES} refhost/import_patch.cpp
    refhost/entry_redirect.cpp refhost/slow_share.cpp refhost/allocation_failure.cpp)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    enable_language(ASM)
    list(APPEND HARNESS_SOURCES refhost/stdcall_check_x86.S)
endif()
add_library(refhost_harness STATIC ${HARNESS_SOURCES})
target_include_directories(refhost_harness PUBLIC src refhost)
target_link_libraries(refhost_harness PUBLIC ${WIN_LIBS})

add_executable(refhost refhost/refhost_main.cpp refhost/gallery.cpp)
set_target_properties(refhost PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${STAGE_DIR})
target_link_libraries(refhost PRIVATE refhost_harness)
target_link_options(refhost PRIVATE ${STATIC_RUNTIME})

# Small program the click tests open through the shell: it writes down what it was given.
add_executable(click_recorder tests/support/click_recorder.cpp)
set_target_properties(click_recorder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${STAGE_DIR})
target_link_options(click_recorder PRIVATE ${STATIC_RUNTIME})
