# Programs the logging tests start: a second process appending one log file, and the report
# program the library starts beside the executable (here: beside the test program).
add_executable(jvx_log_append_helper tests/helpers/LogAppendHelper.cpp)
jvx_warnings(jvx_log_append_helper)
target_link_libraries(jvx_log_append_helper PRIVATE jvxcore)
set_target_properties(jvx_log_append_helper PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/helpers"
  BUILD_RPATH "${JVX_OUT_DIR};${JVX_OUT_X64_DIR}")

add_executable(jvx_log_ring_helper tests/helpers/LogRingHelper.cpp)
jvx_warnings(jvx_log_ring_helper)
target_link_libraries(jvx_log_ring_helper PRIVATE jvxcore)
set_target_properties(jvx_log_ring_helper PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/helpers"
  BUILD_RPATH "${JVX_OUT_DIR};${JVX_OUT_X64_DIR}")

add_executable(jvx_fault_report_helper tests/helpers/FaultReportHelper.cpp)
jvx_warnings(jvx_fault_report_helper)
set_target_properties(jvx_fault_report_helper PROPERTIES
  OUTPUT_NAME "Pfault_report"
  SUFFIX ".exe"
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")

# The test program is defined after the fragments; its dependencies on the helpers follow then.
cmake_language(DEFER CALL add_dependencies jvxcore_tests jvx_log_append_helper
               jvx_log_ring_helper jvx_fault_report_helper)
