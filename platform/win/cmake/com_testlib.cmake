# The COM test server: a shared library with a Windows file name that the tests load with
# LoadLibraryW and drive through DllGetClassObject.
jvx_shared_library(jvxwin_comtest
  SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/tests/comlib/TestComServer.cpp"
  OUTPUT_DIR "${CMAKE_CURRENT_BINARY_DIR}/comtest"
  OUTPUT_NAME "comTest64.dll")
target_link_libraries(jvxwin_comtest PRIVATE jvxwin)
set_target_properties(jvxwin_comtest PROPERTIES BUILD_RPATH "${JVX_OUT_DIR}")
list(APPEND JVXWIN_TEST_DEPENDS jvxwin_comtest)
