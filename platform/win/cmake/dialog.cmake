# Dialog templates are XML resources read with tinyxml2.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TINYXML2_DIALOG REQUIRED IMPORTED_TARGET tinyxml2)
target_link_libraries(jvxwin PRIVATE PkgConfig::TINYXML2_DIALOG)
