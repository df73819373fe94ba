# The meeting-summary template icons are downloaded through the WinINet stand-in; their tests
# serve the icons from the test HTTPS server.
if(TARGET planDesk_settings)
  target_link_libraries(planDesk_settings PUBLIC jvxwininet)
  list(APPEND PLANDESK_TEST_LIBS jvx_https_test_server)
endif()

# The icon download thread under ThreadSanitizer: a small program of the cache, the downloader
# and the settings window over the WinINet stand-in and the test HTTPS server, one of the
# thread-sanitizer step's programs. Its exit test starts a child program of its own.
if(TARGET planDesk_settings)
  add_executable(planDesk_template_icon_exit_child
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/tsan/TemplateIconExitChild.cpp")
  jvx_warnings(planDesk_template_icon_exit_child)
  target_link_libraries(planDesk_template_icon_exit_child PRIVATE planDesk_settings jvx_test_support
                        Threads::Threads)
  set_target_properties(planDesk_template_icon_exit_child PROPERTIES
    BUILD_RPATH "${JVX_OUT_DIR};${JVX_OUT_X64_DIR}")

  add_executable(planDesk_template_icon_tests
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/tsan/TemplateIconThreadTests.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/tsan/TemplateIconDownloadTests.cpp")
  jvx_warnings(planDesk_template_icon_tests)
  target_link_libraries(planDesk_template_icon_tests PRIVATE planDesk_settings common jvxwin
                        jvxwininet jvxcore jvx_https_test_server GTest::gtest_main Threads::Threads)
  target_compile_definitions(planDesk_template_icon_tests PRIVATE
    TEMPLATE_ICON_EXIT_CHILD="$<TARGET_FILE:planDesk_template_icon_exit_child>")
  add_dependencies(planDesk_template_icon_tests planDesk_template_icon_exit_child)
  set_target_properties(planDesk_template_icon_tests PROPERTIES
    BUILD_RPATH "${JVX_OUT_DIR};${JVX_OUT_X64_DIR}")
  gtest_discover_tests(planDesk_template_icon_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS planDesk_template_icon_tests)
  jvx_whole_test_program(planDesk_template_icon_tests)
  jvx_tsan_test(planDesk_template_icon_tests)
endif()
