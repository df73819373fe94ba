# The profile, meeting information and global state of the core: they read the schema's
# messages through common_pb, keep their JSON with jsoncpp and set up DuiLib's resources.
if(TARGET planDesk_core)
  get_target_property(_planDesk_core_type planDesk_core TYPE)
  if(NOT _planDesk_core_type STREQUAL "INTERFACE_LIBRARY")
    # The request service's fragment links jsoncpp and DuiLib already.
    target_link_libraries(planDesk_core PUBLIC common_pb)
    # The service's web address when a profile names none.
    set(PLANDESK_DEFAULT_WEB_ADDRESS "https://tovi.com" CACHE STRING
        "The service's default web address")
    target_compile_definitions(planDesk_core
                               PRIVATE PLANDESK_DEFAULT_WEB_ADDRESS=u"${PLANDESK_DEFAULT_WEB_ADDRESS}")
  endif()
endif()
