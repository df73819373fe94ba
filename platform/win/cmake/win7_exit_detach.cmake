# Two modules that report their detach and the end of their statics, and the program that loads
# them and ends normally: the tests of the detach at process exit.
set(JVXWIN_EXIT_DIR "${CMAKE_CURRENT_BINARY_DIR}/exittest")
foreach(name IN ITEMS first second)
  jvx_shared_library(jvxwin_exit_${name}
    SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/tests/exitlib/ExitModule.cpp"
    OUTPUT_DIR "${JVXWIN_EXIT_DIR}"
    OUTPUT_NAME "exit${name}64.dll")
  target_link_libraries(jvxwin_exit_${name} PRIVATE jvxwin)
  target_compile_definitions(jvxwin_exit_${name} PRIVATE JVX_EXIT_MODULE_NAME="${name}")
  set_target_properties(jvxwin_exit_${name} PROPERTIES BUILD_RPATH "${JVX_OUT_DIR}")
  list(APPEND JVXWIN_TEST_DEPENDS jvxwin_exit_${name})
endforeach()

jvxwin_helper(jvxwin_exit_loader "${CMAKE_CURRENT_SOURCE_DIR}/tests/helpers/ExitLoader.cpp")
add_library(jvxwin_exit_paths INTERFACE)
target_compile_definitions(jvxwin_exit_paths INTERFACE
  JVXWIN_EXIT_LOADER="$<TARGET_FILE:jvxwin_exit_loader>"
  JVXWIN_EXIT_DIR="${JVXWIN_EXIT_DIR}")
list(APPEND JVXWIN_TEST_LIBS jvxwin_exit_paths)
list(APPEND JVXWIN_TEST_DEPENDS jvxwin_exit_loader)
