# The signature checks use libcrypto (linked to jvxwin by openssl.cmake); the trust tests sign
# their files with the test CA of jvx_test_support.
find_package(OpenSSL 3 REQUIRED)
list(APPEND JVXWIN_TEST_LIBS OpenSSL::Crypto)
