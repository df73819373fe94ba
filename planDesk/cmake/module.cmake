# planDesk64.dll in out/x64: the module entry and the COM objects over the core.
# The add-in's own version, in the four-part form of a version resource; the about window shows
# the same text.
set(PLANDESK_PLUGIN_VERSION "1,0,0,1" CACHE STRING "The add-in's version, four parts")
target_compile_definitions(planDesk_core PRIVATE PLANDESK_PLUGIN_VERSION=u"${PLANDESK_PLUGIN_VERSION}")
# The user-profile and instant-meeting objects, also linked into the tests, which run them over
# the core without loading the module.
add_library(planDesk_objects STATIC "${CMAKE_CURRENT_SOURCE_DIR}/module/ToviObjects.cpp")
jvx_warnings(planDesk_objects)
target_include_directories(planDesk_objects PUBLIC module)
target_link_libraries(planDesk_objects PUBLIC planDesk_core)
list(APPEND PLANDESK_TEST_LIBS planDesk_objects)
jvx_shared_library(planDesk_module
  SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/module/planDeskModule.cpp"
          "${CMAKE_CURRENT_SOURCE_DIR}/module/Registration.cpp"
  OUTPUT_DIR "${JVX_OUT_X64_DIR}"
  OUTPUT_NAME "planDesk64.dll")
target_include_directories(planDesk_module PRIVATE module)
# The real dialogs and settings window take the core's seams when the module is loaded.
target_link_libraries(planDesk_module PRIVATE planDesk_objects planDesk_core planDesk_dialogs
                      planDesk_settings)
add_dependencies(planDesk_module koprc_package)
list(APPEND PLANDESK_TEST_DEPENDS planDesk_module)
add_library(planDesk_module_test_paths INTERFACE)
target_compile_definitions(planDesk_module_test_paths INTERFACE
  PLANDESK_MODULE_PATH="${JVX_OUT_X64_DIR}/planDesk64.dll")
list(APPEND PLANDESK_TEST_LIBS planDesk_module_test_paths)
# Exactly the module's exports leave it: the template code of the static libraries stays inside.
target_link_options(planDesk_module PRIVATE
  "-Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/module/planDesk.map")
set_property(TARGET planDesk_module APPEND PROPERTY LINK_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/module/planDesk.map")
