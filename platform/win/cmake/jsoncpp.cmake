find_package(jsoncpp REQUIRED)
target_link_libraries(jvxwin PRIVATE JsonCpp::JsonCpp)
