# The WinINet stand-in: a library of its own (libjvxwininet.so, over libcurl), so that only the
# modules that download link an HTTP client. The 32-bit tree's launcher downloads nothing.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  return()
endif()
find_package(CURL REQUIRED)
jvx_shared_library(jvxwininet SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wininet/src/WinInet.cpp
                   EXPORT_MACRO JVXWININET_API)
target_include_directories(jvxwininet PUBLIC include)
target_link_libraries(jvxwininet PUBLIC jvxwin PRIVATE CURL::libcurl)

file(GLOB JVXWININET_TEST_SOURCES CONFIGURE_DEPENDS
     "${CMAKE_CURRENT_SOURCE_DIR}/wininet/tests/*.cpp")
if(JVXWININET_TEST_SOURCES)
  jvx_add_test(NAME jvxwininet_tests SOURCES ${JVXWININET_TEST_SOURCES} LIBS jvxwininet jvx_https_test_server)
endif()
