# PNG images of the GDI+ stand-in are decoded whole with libpng, so a damaged one fails to load;
# only their size is kept.
find_package(PNG REQUIRED)
target_link_libraries(jvxwin PRIVATE PNG::PNG)
# The tests write their fixture PNGs with zlib.
find_package(ZLIB REQUIRED)
list(APPEND JVXWIN_TEST_LIBS ZLIB::ZLIB)
