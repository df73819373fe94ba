# A helper that holds a named event (and reports its command line) for the tests of named kernel
# objects across processes.
jvxwin_helper(jvxwin_event_holder "${CMAKE_CURRENT_SOURCE_DIR}/tests/helpers/EventHolder.cpp")
add_library(jvxwin_kernel_helper_paths INTERFACE)
target_compile_definitions(jvxwin_kernel_helper_paths INTERFACE
  JVXWIN_EVENT_HOLDER="$<TARGET_FILE:jvxwin_event_holder>")
list(APPEND JVXWIN_TEST_LIBS jvxwin_kernel_helper_paths)
list(APPEND JVXWIN_TEST_DEPENDS jvxwin_event_holder)
