# The scheduler's small windows (warning, about, announcer, template check) and the pieces they
# share: the window base class, the screen and font utilities, the pictures, the pop-up and the
# shadow. A static library the module and the tests link.
file(GLOB PLANDESK_DIALOG_SOURCES CONFIGURE_DEPENDS
     "${CMAKE_CURRENT_SOURCE_DIR}/dialogs/src/*.cpp")
add_library(planDesk_dialogs STATIC ${PLANDESK_DIALOG_SOURCES})
jvx_warnings(planDesk_dialogs)
target_include_directories(planDesk_dialogs PUBLIC dialogs/include PRIVATE dialogs/src)
target_link_libraries(planDesk_dialogs PUBLIC planDesk_core jvxdui)
# The build's version as the about window shows it.
set(PLANDESK_VERSION_TEXT "7,2,0,1283" CACHE STRING "The product version, four numbers")
target_compile_definitions(planDesk_dialogs PRIVATE PLANDESK_VERSION_TEXT=u"${PLANDESK_VERSION_TEXT}")
list(APPEND PLANDESK_TEST_LIBS planDesk_dialogs)
# The picture tests write their fixture PNGs with zlib.
find_package(ZLIB REQUIRED)
list(APPEND PLANDESK_TEST_LIBS ZLIB::ZLIB)
