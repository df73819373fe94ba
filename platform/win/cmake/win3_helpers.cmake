# The peer program of the cross-process window tests: a second process on the test's prefix that
# owns a window and answers WM_COPYDATA. The tests find it beside themselves.
jvx_executable(jvxwin_window_peer OUTPUT_DIR "${CMAKE_CURRENT_BINARY_DIR}"
               SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/tests/helpers/WindowPeer.cpp")
target_link_libraries(jvxwin_window_peer PRIVATE jvxwin)
list(APPEND JVXWIN_TEST_DEPENDS jvxwin_window_peer)
