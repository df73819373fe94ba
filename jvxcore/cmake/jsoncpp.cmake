# JSON string maps and the other JSON records of the library.
find_package(jsoncpp REQUIRED)
target_link_libraries(jvxcore PRIVATE JsonCpp::JsonCpp)
