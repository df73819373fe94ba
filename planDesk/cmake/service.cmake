# The request service's extra targets: the two timer test modules (one source, two Windows file
# names) that the timer tests load side by side.
foreach(name IN ITEMS timerModuleA64.dll timerModuleB64.dll)
  string(REGEX REPLACE "[^A-Za-z0-9]" "_" target "planDesk_test_${name}")
  jvx_shared_library(${target}
    SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/tests/modules/TimerModule.cpp"
    OUTPUT_DIR "${CMAKE_CURRENT_BINARY_DIR}/testmodules"
    OUTPUT_NAME "${name}")
  target_link_libraries(${target} PRIVATE common)
  list(APPEND PLANDESK_TEST_DEPENDS ${target})
endforeach()
add_library(planDesk_service_test_paths INTERFACE)
list(APPEND PLANDESK_TEST_LIBS planDesk_service_test_paths)
target_link_libraries(planDesk_service_test_paths INTERFACE common)
target_compile_definitions(planDesk_service_test_paths INTERFACE
  PLANDESK_TEST_MODULE_DIR="${CMAKE_CURRENT_BINARY_DIR}/testmodules"
  KOPRC_PACKAGE="${JVX_OUT_X64_DIR}/koprc.dll")
# The service's tests read the wait dialog's template, strings and image from the package.
list(APPEND PLANDESK_TEST_DEPENDS koprc_package)
# Profile answers are checked as JSON before any request sees them.
find_package(jsoncpp REQUIRED)
target_link_libraries(planDesk_core PUBLIC JsonCpp::JsonCpp)
# The wait dialog scales with DuiLib's DPI helpers and follows its high-contrast palette.
target_link_libraries(planDesk_core PUBLIC jvxdui)
# The wait dialog's tests build small resource packages of their own.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PLANDESK_MINIZIP REQUIRED IMPORTED_TARGET minizip)
target_link_libraries(planDesk_service_test_paths INTERFACE PkgConfig::PLANDESK_MINIZIP)

# The animation's thread under ThreadSanitizer: a small program of ImageEx over the Windows
# stand-in and jvxcore (no schema), one of the thread-sanitizer step's programs.
add_executable(planDesk_animation_tests
  "${CMAKE_CURRENT_SOURCE_DIR}/tests/tsan/ImageExThreadTests.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/core/src/ImageEx.cpp")
jvx_warnings(planDesk_animation_tests)
target_include_directories(planDesk_animation_tests PRIVATE core/include)
target_link_libraries(planDesk_animation_tests PRIVATE common jvxwin jvxcore jvx_test_support
                                                        GTest::gtest_main Threads::Threads)
target_compile_definitions(planDesk_animation_tests PRIVATE
  KOPRC_PACKAGE="${JVX_OUT_X64_DIR}/koprc.dll")
set_target_properties(planDesk_animation_tests PROPERTIES
  BUILD_RPATH "${JVX_OUT_DIR};${JVX_OUT_X64_DIR}")
add_dependencies(planDesk_animation_tests koprc_package)
gtest_discover_tests(planDesk_animation_tests
  DISCOVERY_MODE PRE_TEST
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS planDesk_animation_tests)
jvx_whole_test_program(planDesk_animation_tests)
jvx_tsan_test(planDesk_animation_tests)
