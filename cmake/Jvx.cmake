# Helpers shared by every module's CMakeLists.txt.
include(GoogleTest)
include(GenerateExportHeader)

# Warnings as errors for our own code; generated code never goes through here.
function(jvx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports -Wrestrict inside libstdc++'s own string code at -O2 and above, where
    # nothing overlaps (fixed in GCC 13); the check stays on for every other compiler.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# A shared library of ours. OUTPUT_DIR is out/ or out/x64/; OUTPUT_NAME keeps the file name the
# product loads by ("planDesk64.dll"). EXPORT_MACRO names the export macro written into
# <target>_export.h in the build tree (e.g. JVXCORE_API).
function(jvx_shared_library target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;OUTPUT_NAME;EXPORT_MACRO" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  jvx_warnings(${target})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR "${JVX_OUT_DIR}")
  endif()
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIR}")
  if(ARG_OUTPUT_NAME)
    # The file keeps its Windows name exactly: no "lib" prefix, no ".so" suffix.
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME "${ARG_OUTPUT_NAME}")
  endif()
  # Libraries in out/x64 find the ones in out/ one folder up, as a shipped install does.
  set_target_properties(${target} PROPERTIES BUILD_RPATH "$ORIGIN;$ORIGIN/..")
  if(ARG_EXPORT_MACRO)
    generate_export_header(${target} EXPORT_MACRO_NAME ${ARG_EXPORT_MACRO}
                           EXPORT_FILE_NAME "${CMAKE_CURRENT_BINARY_DIR}/export/${target}_export.h")
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_BINARY_DIR}/export")
  endif()
endfunction()

# A program of ours. OUTPUT_DIR defaults to out/; OUTPUT_NAME keeps a Windows file name.
function(jvx_executable target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;OUTPUT_NAME" "SOURCES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  jvx_warnings(${target})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR "${JVX_OUT_DIR}")
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIR}"
                                             BUILD_RPATH "$ORIGIN;$ORIGIN/..")
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME "${ARG_OUTPUT_NAME}")
  endif()
endfunction()

# Test programs whose files build in batches with JVX_UNITY_TESTS: their files define no name of
# their own twice (helpers in anonymous namespaces under distinct names, shared ones in a header
# of the tests). A file that cannot join its batch is marked SKIP_UNITY_BUILD_INCLUSION.
set(JVX_UNITY_TEST_PROGRAMS
  jvxtext_tests jvxwin_tests jvxdui_tests jvxkit_tests jvxoffice_tests jvxutil_tests strbank_tests
  koprc_tests schema_tests mailclient_tests meetingclient_tests test_support_tests
  jvxcore_tests common_tests planDesk_tests addin_starter_tests calBridge_tests)

# A module's GoogleTest program, registered test by test with ctest.
#   jvx_add_test(NAME jvxcore_tests SOURCES a.cpp b.cpp LIBS jvxcore [ENV K=V ...])
function(jvx_add_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  jvx_warnings(${ARG_NAME})
  if(JVX_UNITY_TESTS AND ARG_NAME IN_LIST JVX_UNITY_TEST_PROGRAMS)
    # Test files share most of their instantiated templates (GoogleTest, the standard library),
    # which each file would otherwise compile and instrument again.
    set_target_properties(${ARG_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
    # In a batch every file but the first is an included file, where GCC takes a fixture in an
    # anonymous namespace for a header's type.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${ARG_NAME} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} jvx_test_support GTest::gmock
                                            GTest::gtest_main Threads::Threads)
  if(NOT JVX_TSAN)
    # ctest starts the program once per test: a position-dependent program has none of the
    # million relocations a sanitized position-independent one applies at each start. The
    # thread sanitizer's memory layout wants position-independent programs.
    target_link_options(${ARG_NAME} PRIVATE -no-pie)
  endif()
  set_target_properties(${ARG_NAME} PROPERTIES BUILD_RPATH "${JVX_OUT_DIR};${JVX_OUT_X64_DIR}")
  target_compile_definitions(${ARG_NAME} PRIVATE
    JVX_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    JVX_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    JVX_OUT_DIR="${JVX_OUT_DIR}")
  # An empty ENVIRONMENT would swallow the next keyword and drop the label.
  set(test_properties LABELS "${ARG_NAME}")
  if(ARG_ENV)
    list(APPEND test_properties ENVIRONMENT "${ARG_ENV}")
  endif()
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${test_properties})
  jvx_whole_test_program(${ARG_NAME} ENV ${ARG_ENV})
endfunction()

# A GoogleTest program that scripts/test also runs whole, in one process and shuffled, as ctest
# runs its tests: in the folder gtest_discover_tests gives them (the program's binary folder) and
# with the same ENVIRONMENT. Programs registered with gtest_discover_tests by hand call it too.
#   jvx_whole_test_program(<program> [ENV K=V ...])
function(jvx_whole_test_program name)
  cmake_parse_arguments(ARG "" "" "ENV" ${ARGN})
  # One line a program, fields apart by tabs: name, program file, working folder, K=V ...
  set(line "${name}\t$<TARGET_FILE:${name}>\t${CMAKE_CURRENT_BINARY_DIR}")
  foreach(env IN LISTS ARG_ENV)
    string(APPEND line "\t${env}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY JVX_WHOLE_TEST_PROGRAMS "${line}")
endfunction()

# A benchmark program (only with JVX_BENCH); scripts/test runs each once briefly.
function(jvx_add_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT JVX_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  jvx_warnings(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench-bin"
                                               BUILD_RPATH "${JVX_OUT_DIR};${JVX_OUT_X64_DIR}")
  if(NOT TARGET jvx_bench_all)
    add_custom_target(jvx_bench_all)
  endif()
  add_dependencies(jvx_bench_all ${ARG_NAME})
endfunction()

# Every target made in the folder and the folders below it, into <out>.
function(jvx_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    jvx_targets_below("${subdir}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The sanitizers' defaults of this tree (cmake/SanitizerDefaults.cpp) go into every program made
# in the folder and the folders below it.
function(jvx_add_sanitizer_defaults dir)
  jvx_targets_below("${dir}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/cmake/SanitizerDefaults.cpp")
      set_source_files_properties("${CMAKE_SOURCE_DIR}/cmake/SanitizerDefaults.cpp"
                                  TARGET_DIRECTORY ${target} PROPERTIES
                                  SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Library files that keep a translation unit of their own under JVX_UNITY_LIBS: each defines a
# file-local name that another file of its library defines too.
set(JVX_UNITY_OWN_UNIT
  addin_Starter/src/SipHandler.cpp
  calBridge/bridge/ToviSchedulerRules.cpp
  calBridge/global/MeetingInfo.cpp
  calBridge/global/UserProfile.cpp
  calBridge/ribbon/ToviExp.cpp
  hosts/mailclient/src/MailClient.cpp
  hosts/mailclient/src/Store.cpp
  jvxcore/src/path/PathString.cpp
  jvxcore/src/string/CStringT.cpp
  planDesk/core/src/scheduler/UserProfile.cpp
  planDesk/settings/src/SettingJson.cpp
  planDesk/settings/src/SettingWndCreate.cpp
  platform/win/src/gdi/DialogSvg.cpp
  platform/win/src/window/Modal.cpp
  platform/win/src/window/Window.cpp)

# Every library made in the folder and the folders below it builds in batches of its files: a
# library's files share their headers, which each file would otherwise compile again.
function(jvx_unity_libraries dir)
  jvx_targets_below("${dir}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|SHARED|MODULE)_LIBRARY$")
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      foreach(source IN LISTS sources)
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
        file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${path}")
        if(relative IN_LIST JVX_UNITY_OWN_UNIT)
          set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES
                                      SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()

# The stand-ins' libraries (the platform's and the simulators') build with the optimiser in a
# sanitized debug tree, as the system code they stand in for is optimised code: they are most
# of the tests' time, which -O1 cuts to about two fifths, and still run under the sanitizers.
# The product, the tests and their support stay unoptimised, for the debugger.
function(jvx_optimise_stand_ins)
  jvx_targets_below("${CMAKE_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${source_dir}")
    if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$" AND relative MATCHES "^(platform|hosts)/"
       AND NOT target MATCHES "test")
      target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O1>)
    endif()
  endforeach()
endfunction()

# A target built in three batches or more precompiles the headers that two or more of its
# batched files include in the block of includes at their top, which each batch would parse
# again (a quarter of the largest test program's build). The block ends at the first other
# line, a condition too: an include under a condition or after a definition stays its file's
# own. A quoted name is the one in the file's folder when it is there. scripts/check-self-contained
# compiles each file without the precompiled header.
function(jvx_precompile_shared_headers dir)
  jvx_targets_below("${dir}" targets)
  foreach(target IN LISTS targets)
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT unity)
      continue()
    endif()
    get_target_property(batch_size ${target} UNITY_BUILD_BATCH_SIZE)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(batched 0)
    set(headers "")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|cc)$")
        continue()
      endif()
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
      get_source_file_property(own "${path}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      if(own)
        continue()
      endif()
      math(EXPR batched "${batched} + 1")
      # A generated file is not there yet.
      if(NOT EXISTS "${path}")
        continue()
      endif()
      get_filename_component(folder "${path}" DIRECTORY)
      file(STRINGS "${path}" lines)
      set(seen "")
      set(in_comment OFF)
      foreach(line IN LISTS lines)
        if(in_comment)
          if(line MATCHES "\\*/")
            set(in_comment OFF)
          endif()
        elseif(line MATCHES "^[ \t]*$" OR line MATCHES "^[ \t]*//" OR line MATCHES "^#pragma once")
        elseif(line MATCHES "^[ \t]*/\\*")
          if(NOT line MATCHES "\\*/")
            set(in_comment ON)
          endif()
        elseif(line MATCHES "^#include[ \t]*<([^>]+)>")
          list(APPEND seen "<${CMAKE_MATCH_1}>")
        elseif(line MATCHES "^#include[ \t]*\"([^\"]+)\"")
          if(EXISTS "${folder}/${CMAKE_MATCH_1}")
            get_filename_component(header "${folder}/${CMAKE_MATCH_1}" ABSOLUTE)
            list(APPEND seen "${header}")
          else()
            list(APPEND seen "<${CMAKE_MATCH_1}>")
          endif()
        else()
          break()
        endif()
      endforeach()
      list(REMOVE_DUPLICATES seen)
      foreach(header IN LISTS seen)
        string(MD5 key "${header}")
        if(NOT DEFINED count_${key})
          set(count_${key} 0)
          list(APPEND headers "${header}")
        endif()
        math(EXPR count_${key} "${count_${key}} + 1")
      endforeach()
    endforeach()
    # C++ files only: a C file of the target keeps its own includes.
    set(shared "")
    foreach(header IN LISTS headers)
      string(MD5 key "${header}")
      if(count_${key} GREATER_EQUAL 2)
        string(REPLACE ">" "$<ANGLE-R>" header "${header}")
        list(APPEND shared "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
      endif()
      unset(count_${key})
    endforeach()
    if(batch_size AND shared)
      math(EXPR batches "(${batched} + ${batch_size} - 1) / ${batch_size}")
      if(batches GREATER_EQUAL 3)
        target_precompile_headers(${target} PRIVATE ${shared})
      endif()
    endif()
  endforeach()
endfunction()

# Coverage instrumentation for the fuzzers in every library made in the folder and the folders
# below it.
function(jvx_add_fuzz_coverage dir)
  jvx_targets_below("${dir}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      # A library built without the sanitizers (generated code) stays without coverage too.
      get_target_property(options ${target} COMPILE_OPTIONS)
      if(NOT "-fno-sanitize=all" IN_LIST options)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
      endif()
    endif()
  endforeach()
endfunction()

# A libFuzzer target (only with JVX_FUZZ, built by clang); scripts/test runs each for a short time.
function(jvx_add_fuzz)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT JVX_FUZZ)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  jvx_warnings(${ARG_NAME})
  target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  # What the targets share (FuzzPrefix.h).
  target_include_directories(${ARG_NAME} PRIVATE "${CMAKE_SOURCE_DIR}/fuzz")
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz-bin"
                                               BUILD_RPATH "${JVX_OUT_DIR};${JVX_OUT_X64_DIR}")
  if(NOT TARGET jvx_fuzz_all)
    add_custom_target(jvx_fuzz_all)
  endif()
  add_dependencies(jvx_fuzz_all ${ARG_NAME})
  set_property(GLOBAL APPEND PROPERTY JVX_FUZZ_TARGETS ${ARG_NAME})
endfunction()

# A test program (made by jvx_add_test) that has threads of its own: the thread-sanitizer
# build (-DJVX_TSAN=ON) makes it through the target jvx_tsan and runs its tests.
function(jvx_tsan_test name)
  if(NOT TARGET jvx_tsan)
    add_custom_target(jvx_tsan)
  endif()
  add_dependencies(jvx_tsan ${name})
  set_property(GLOBAL APPEND PROPERTY JVX_TSAN_TESTS ${name})
endfunction()

# Lists for scripts/test: the fuzz targets, the thread-sanitizer test programs and the GoogleTest
# programs (test-programs.txt, written at generation as it names the programs' files) of this
# build.
function(jvx_write_target_lists)
  get_property(fuzz GLOBAL PROPERTY JVX_FUZZ_TARGETS)
  get_property(tsan GLOBAL PROPERTY JVX_TSAN_TESTS)
  get_property(whole GLOBAL PROPERTY JVX_WHOLE_TEST_PROGRAMS)
  list(JOIN fuzz "\n" fuzz_text)
  list(JOIN tsan "\n" tsan_text)
  list(JOIN whole "\n" whole_text)
  file(WRITE "${CMAKE_BINARY_DIR}/fuzz-targets.txt" "${fuzz_text}\n")
  file(WRITE "${CMAKE_BINARY_DIR}/tsan-tests.txt" "${tsan_text}\n")
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/test-programs.txt" CONTENT "${whole_text}\n")
endfunction()
