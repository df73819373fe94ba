# Encrypted troubleshooting logs: the receiver's public keys and the old-style file-info secret
# are settings of the build, compiled in through a generated header. The defaults are the public
# halves of the test receiver key pairs (the tests hold the private halves); a shipped build sets
# them to the support receiver's keys.
set(JVX_TS_RECEIVER_KEY_SDK
    "BAHWQ+FbUcVoJCI87oK2mzUjzNti3L757PzhO5QjDS4JxzE85rEE/glRKakNuT2PBuzjx5kqltG/+BHUXz/q+1sWkQGPTIK54kfLu/swI7kXrwpW7oaohZ2X8MBMA1uZDH3/2JF4lXu7Cdq8L8dlER3LvObsnngubNqrRP5Pw8xlw0NcyA=="
    CACHE STRING "Receiver public key of troubleshooting logs in SDK log mode (base64 P-521 point)")
set(JVX_TS_RECEIVER_KEY
    "BABtoJu7+EuRY1jfMiWb7mrx25g7OrmhGOsOCZHDnTe0HhRys3v4j0vK16046X17AyvpyowKbhVWN9PJsRrpEyI9OQGWGRYUD60NfJ2HcCaD2iCYu92NiRALYYPRzviXP4QuCACguEvW+3oIfPMrrjiln2Ia8xaG3fKPOnFs4LcA1LYskQ=="
    CACHE STRING "Receiver public key of troubleshooting logs (base64 P-521 point)")
set(JVX_TS_FILEINFO_SECRET "sPvW4FeTsGDMyP9JJrZtkOx4rx1TDFUEKPvvdPvaUE8="
    CACHE STRING "44-character base64 text in front of the old-style file-info password")

foreach(key JVX_TS_RECEIVER_KEY_SDK JVX_TS_RECEIVER_KEY)
  string(LENGTH "${${key}}" key_length)
  if(NOT key_length EQUAL 180)
    message(FATAL_ERROR "${key} must be 180 characters of base64 (a 133-byte P-521 point)")
  endif()
endforeach()
string(LENGTH "${JVX_TS_FILEINFO_SECRET}" secret_length)
if(NOT secret_length EQUAL 44)
  message(FATAL_ERROR "JVX_TS_FILEINFO_SECRET must be 44 characters of base64")
endif()

configure_file("${CMAKE_CURRENT_LIST_DIR}/jvx_troubleshoot_settings.h.in"
               "${CMAKE_CURRENT_BINARY_DIR}/troubleshoot/jvx_troubleshoot_settings.h" @ONLY)
target_include_directories(jvxcore PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/troubleshoot")

# The decoder: a support engineer's tool and the tests' reader of whole log files.
add_library(jvx_logdecode STATIC "${CMAKE_CURRENT_SOURCE_DIR}/tools/logdecode/LogDecoder.cpp")
jvx_warnings(jvx_logdecode)
set_target_properties(jvx_logdecode PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(jvx_logdecode PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tools/logdecode")
target_link_libraries(jvx_logdecode PUBLIC jvxcore)
jvx_executable(jvx-logdecode SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/tools/logdecode/LogDecodeMain.cpp")
target_link_libraries(jvx-logdecode PRIVATE jvx_logdecode)

list(APPEND JVXCORE_TEST_LIBS jvx_logdecode)
# The tests run the tool too: any build of the test program (the TSan step makes only that) has it.
cmake_language(DEFER CALL add_dependencies jvxcore_tests jvx-logdecode)
