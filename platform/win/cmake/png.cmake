# PNG images of the GDI+ stand-in are decoded whole with libpng, so a damaged one fails to load;
# their pixels, and those of GIF frames, are encoded again as PNG for the windows' pictures.
find_package(PNG REQUIRED)
target_link_libraries(jvxwin PRIVATE PNG::PNG)
# The tests write their fixture PNGs with zlib and read the pictures' PNGs with libpng.
find_package(ZLIB REQUIRED)
list(APPEND JVXWIN_TEST_LIBS ZLIB::ZLIB PNG::PNG)
