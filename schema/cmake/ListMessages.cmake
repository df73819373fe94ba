# Writes the list of message and map-entry classes declared by generated headers, one macro
# call per class, so a test can walk every default instance:
#   cmake -DOUT=<file.inc> -DHEADERS="<a.pb.h>;<b.pb.h>" -P ListMessages.cmake
set(text "")
foreach(header IN LISTS HEADERS)
  get_filename_component(unit "${header}" NAME_WE)
  # A message class is declared as "class X final :" with its base on the next line.
  file(STRINGS "${header}" lines REGEX "^class [A-Za-z0-9_]+ (final :$|: public )")
  foreach(line IN LISTS lines)
    if(line MATCHES "^class ([A-Za-z0-9_]+) final :$")
      string(APPEND text "SCHEMA_MESSAGE(${unit}, ${CMAKE_MATCH_1})\n")
    elseif(line MATCHES "^class ([A-Za-z0-9_]+_DoNotUse) : public ::PROTOBUF_NAMESPACE_ID::internal::MapEntryLite")
      string(APPEND text "SCHEMA_MAP_ENTRY(${unit}, ${CMAKE_MATCH_1})\n")
    endif()
  endforeach()
endforeach()
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
