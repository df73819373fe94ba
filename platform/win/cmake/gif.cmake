# GIF images of the GDI+ stand-in are read with giflib (their frames' count, sizes and delays).
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(GIF_LIBRARY gif REQUIRED)
target_include_directories(jvxwin PRIVATE "${GIF_INCLUDE_DIR}")
target_link_libraries(jvxwin PRIVATE "${GIF_LIBRARY}")
