# The settings window: its setting model, the host-profile defaults, the passcode generator and
# the checks the scheduler core runs on it.
file(GLOB PLANDESK_SETTINGS_SOURCES CONFIGURE_DEPENDS
     "${CMAKE_CURRENT_SOURCE_DIR}/settings/src/*.cpp")
if(PLANDESK_SETTINGS_SOURCES AND TARGET planDesk_core)
  add_library(planDesk_settings STATIC ${PLANDESK_SETTINGS_SOURCES})
  jvx_warnings(planDesk_settings)
  target_include_directories(planDesk_settings PUBLIC settings/include PRIVATE settings/src)
  target_link_libraries(planDesk_settings PUBLIC planDesk_core common jvxdui jvxutil)
  list(APPEND PLANDESK_TEST_LIBS planDesk_settings)
endif()
# The settings window's tests compare its control tree with a golden text.
if(TARGET planDesk_settings)
  add_library(planDesk_settings_test_paths INTERFACE)
  target_compile_definitions(planDesk_settings_test_paths INTERFACE
    PLANDESK_SETTINGS_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/golden")
  list(APPEND PLANDESK_TEST_LIBS planDesk_settings_test_paths)
endif()
# The window opens the dialogs and keeps their rows and editors.
if(TARGET planDesk_settings AND TARGET planDesk_dialogs)
  target_link_libraries(planDesk_settings PUBLIC planDesk_dialogs)
endif()
