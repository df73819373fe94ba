# OpenSSL's generator for CoCreateGuid.
find_package(OpenSSL REQUIRED)
target_link_libraries(jvxwin PRIVATE OpenSSL::Crypto)
