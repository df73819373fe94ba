# The desktop shell of the stand-in desktop, "explorer.exe": a program of the desktop rather than
# of the product, so it sits in out/desktop/, away from the folders that programs are looked up
# in by name. A prefix gets it by a copy into its Windows folder (where the system keeps it);
# the copy finds libjvxwin.so in out/ by an absolute run path.
jvx_executable(jvxwin_explorer OUTPUT_DIR "${JVX_OUT_DIR}/desktop" OUTPUT_NAME "explorer.exe"
               SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/desktop/Explorer.cpp")
target_link_libraries(jvxwin_explorer PRIVATE jvxwin)
target_include_directories(jvxwin_explorer PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
set_target_properties(jvxwin_explorer PROPERTIES BUILD_RPATH "${JVX_OUT_DIR}")
list(APPEND JVXWIN_TEST_DEPENDS jvxwin_explorer)

# The tests' program that reports who it runs as (user, Administrators membership, elevation).
jvxwin_helper(jvxwin_whoami "${CMAKE_CURRENT_SOURCE_DIR}/tests/helpers/WhoAmI.cpp")
add_library(jvxwin_desktop_shell_paths INTERFACE)
target_compile_definitions(jvxwin_desktop_shell_paths INTERFACE
  JVXWIN_WHOAMI="$<TARGET_FILE:jvxwin_whoami>"
  JVXWIN_EXPLORER="$<TARGET_FILE:jvxwin_explorer>")
list(APPEND JVXWIN_TEST_LIBS jvxwin_desktop_shell_paths)
list(APPEND JVXWIN_TEST_DEPENDS jvxwin_whoami)
