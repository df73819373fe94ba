# The signature checks use libcrypto (linked to jvxwin by openssl.cmake); the trust tests make
# their own CA and sign files with it too.
find_package(OpenSSL 3 REQUIRED)
list(APPEND JVXWIN_TEST_LIBS OpenSSL::Crypto)
