# Helper programs that the multi-process tests of jvxwin start (never shipped). Their paths reach
# the tests through an interface target's compile definitions.
set(JVXWIN_HELPER_DIR "${CMAKE_CURRENT_BINARY_DIR}/helpers")
function(jvxwin_helper name source)
  add_executable(${name} ${source})
  jvx_warnings(${name})
  target_link_libraries(${name} PRIVATE jvxwin)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${JVXWIN_HELPER_DIR}"
                                           BUILD_RPATH "${JVX_OUT_DIR}")
endfunction()

jvxwin_helper(jvxwin_reg_writer "${CMAKE_CURRENT_SOURCE_DIR}/tests/helpers/RegWriter.cpp")
jvxwin_helper(jvxwin_proc_helper "${CMAKE_CURRENT_SOURCE_DIR}/tests/helpers/ProcHelper.cpp")

add_library(jvxwin_helper_paths INTERFACE)
target_compile_definitions(jvxwin_helper_paths INTERFACE
  JVXWIN_REG_WRITER="$<TARGET_FILE:jvxwin_reg_writer>"
  JVXWIN_PROC_HELPER="$<TARGET_FILE:jvxwin_proc_helper>")
list(APPEND JVXWIN_TEST_LIBS jvxwin_helper_paths)
list(APPEND JVXWIN_TEST_DEPENDS jvxwin_reg_writer jvxwin_proc_helper)
