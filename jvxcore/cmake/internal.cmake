# The library's private headers, for its own tests only.
add_library(jvxcore_internal_headers INTERFACE)
target_include_directories(jvxcore_internal_headers INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/src")
list(APPEND JVXCORE_TEST_LIBS jvxcore_internal_headers)
