# The cryptography facade and the zip/gzip helpers: OpenSSL 3 libcrypto, zlib and minizip.
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(JVX_MINIZIP REQUIRED IMPORTED_TARGET minizip)
target_link_libraries(jvxcore PRIVATE OpenSSL::Crypto ZLIB::ZLIB PkgConfig::JVX_MINIZIP)

# Tests compare against OpenSSL and zlib directly (known answers, hand-made archives).
list(APPEND JVXCORE_TEST_LIBS OpenSSL::Crypto ZLIB::ZLIB PkgConfig::JVX_MINIZIP)
