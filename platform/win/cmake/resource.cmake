# Resource packages are zips (minizip); the tests write their own fixture packages with it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
target_link_libraries(jvxwin PRIVATE PkgConfig::MINIZIP)
list(APPEND JVXWIN_TEST_LIBS PkgConfig::MINIZIP)
