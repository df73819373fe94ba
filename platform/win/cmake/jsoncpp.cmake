find_package(jsoncpp REQUIRED)
target_link_libraries(jvxwin PRIVATE JsonCpp::JsonCpp)
list(APPEND JVXWIN_TEST_LIBS JsonCpp::JsonCpp)
