# Two libraries for the loader-notification tests: "notifyTop.dll" needs "libnotifydep.so"
# beside it, which nothing else in the test program loads.
set(JVXWIN_NOTIFY_DIR "${CMAKE_CURRENT_BINARY_DIR}/notifylib")
jvx_shared_library(jvxwin_notify_dep
  SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/tests/notifylib/NotifyDep.cpp"
  OUTPUT_DIR "${JVXWIN_NOTIFY_DIR}")
set_target_properties(jvxwin_notify_dep PROPERTIES OUTPUT_NAME "notifydep")
jvx_shared_library(jvxwin_notify_top
  SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/tests/notifylib/NotifyTop.cpp"
  OUTPUT_DIR "${JVXWIN_NOTIFY_DIR}" OUTPUT_NAME "notifyTop.dll")
target_link_libraries(jvxwin_notify_top PRIVATE jvxwin_notify_dep)
set_target_properties(jvxwin_notify_top PROPERTIES BUILD_RPATH "$ORIGIN")
list(APPEND JVXWIN_TEST_DEPENDS jvxwin_notify_dep jvxwin_notify_top)
