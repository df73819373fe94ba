# The meeting-summary template icons are downloaded through the WinINet stand-in; their tests
# serve the icons from the test HTTPS server.
if(TARGET planDesk_settings)
  target_link_libraries(planDesk_settings PUBLIC jvxwininet)
  list(APPEND PLANDESK_TEST_LIBS jvx_https_test_server)
endif()
