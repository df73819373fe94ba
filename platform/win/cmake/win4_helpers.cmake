# The second process of the clipboard tests (never shipped); its path reaches the tests through
# an interface target's compile definition.
jvxwin_helper(jvxwin_clip_helper "${CMAKE_CURRENT_SOURCE_DIR}/tests/helpers/ClipHelper.cpp")
add_library(jvxwin_desktop_helper_paths INTERFACE)
target_compile_definitions(jvxwin_desktop_helper_paths INTERFACE
  JVXWIN_CLIP_HELPER="$<TARGET_FILE:jvxwin_clip_helper>")
list(APPEND JVXWIN_TEST_LIBS jvxwin_desktop_helper_paths)
list(APPEND JVXWIN_TEST_DEPENDS jvxwin_clip_helper)
