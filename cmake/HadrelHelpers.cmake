# Shared build settings of the project's own targets: warnings, precompiled Qt headers,
# sanitizers, and the helpers that add tests and benchmarks.

set(HADREL_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QList> <QtCore/QHash> <QtCore/QByteArray>
  <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonValue> <QtCore/QPointer>
  <QtCore/QTimer> <QtCore/QVariant>
  <functional> <memory> <optional> <string> <vector>)
set(HADREL_PCH_WIDGET_HEADERS <QtGui/QPainter> <QtWidgets/QWidget>)

# Worktrees that share one ccache turn precompiled headers off: a precompiled header holds the
# absolute paths of its tree, so no object that uses one is a cache hit in another tree.
# The test and benchmark folders turn them off for their own targets.
option(HADREL_PCH "Precompile the Qt headers of each target" ON)

# The ci preset compiles every test and benchmark source on one precompiled header of the test
# framework, Qt and the window state, made once by the test support library: the same few hundred
# thousand lines of headers were otherwise parsed again for each of some three hundred test and
# benchmark objects, most of a cold build's time. Off elsewhere, for the reason above.
option(HADREL_TEST_PCH "Share one precompiled header among the test and benchmark programs" OFF)

# Qt's test library. On the shared header, without the definitions it hands each user
# (QT_TESTCASE_BUILDDIR and QT_TESTCASE_SOURCEDIR, the user's own folders, read only by
# QFINDTESTDATA, which nothing here uses): with them the programs of each test folder compiled
# under other definitions, and no two folders could share a precompiled header. Elsewhere as Qt
# hands it, so that the objects stay those the shared compiler cache holds.
if(TARGET Qt6::Test)
  add_library(hadrel_qt_test INTERFACE)
  if(HADREL_TEST_PCH)
    target_link_libraries(hadrel_qt_test INTERFACE $<LINK_ONLY:Qt6::Test>)
    target_include_directories(hadrel_qt_test SYSTEM INTERFACE
      $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(hadrel_qt_test INTERFACE QT_TESTLIB_LIB)
  else()
    target_link_libraries(hadrel_qt_test INTERFACE Qt6::Test)
  endif()
endif()

# hadrel_use_test_pch(<target>): compiles the target on the shared test header (HADREL_TEST_PCH).
function(hadrel_use_test_pch target)
  if(HADREL_TEST_PCH AND TARGET hadrel_test_support)
    target_precompile_headers(${target} REUSE_FROM hadrel_test_support)
    # A header that does not fit the program's flags would be parsed again in silence: make that
    # an error.
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endif()
endfunction()

# Test and benchmark programs link without debug information unless asked: with it, the test
# programs of one build tree take over ten gigabytes. Objects keep theirs, so turning this on
# only relinks.
option(HADREL_TEST_DEBUG_INFO "Keep debug information in test and benchmark programs" OFF)

# The ci preset links the four libraries of the program (the generated schema code, the platform
# layers, the view kit and the application) as shared objects: the test and benchmark programs
# then link against them instead of each holding a copy of the whole application, which made
# linking most of a two-core build. The product (release) links them in statically.
option(HADREL_SHARED_LIBS "Build the program's own libraries as shared objects" OFF)
if(HADREL_SHARED_LIBS)
  set(HADREL_LIBRARY_TYPE SHARED)
  # Every symbol a shared library uses must come from the libraries it names, as a static
  # link of the product would demand; calls inside one library bind to it at link time.
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:LINKER:--no-undefined;LINKER:-Bsymbolic-functions>")
else()
  set(HADREL_LIBRARY_TYPE STATIC)
endif()

# The ci preset turns every warning of our own code into an error.
option(HADREL_WERROR "Treat warnings in the project's own code as errors" OFF)

# Applies the project's compile options to one of our own targets.
# WIDGETS adds the widget headers to its precompiled header.
function(hadrel_target_defaults target)
  cmake_parse_arguments(ARG "WIDGETS;NO_PCH" "" "" ${ARGN})
  # No <target>_EXPORTS define on a shared library's sources: nothing reads it, and it would make
  # every object differ from the static build's, so neither could reuse the other's cache.
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror=return-type)
  if(HADREL_WERROR)
    # Designated initializers leave the fields they do not name at their defaults on purpose.
    target_compile_options(${target} PRIVATE -Werror -Wno-error=missing-field-initializers)
  endif()
  target_compile_definitions(${target} PRIVATE
    QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
  if(CMAKE_UNITY_BUILD)
    # In a unity batch every source is an included file, so g++ reports each coroutine frame that
    # holds a type of the source's own anonymous namespace; built alone the same code is silent.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(HADREL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    # The sanitizers' metadata holds millions of addresses: in a position-independent program the
    # loader relocated each of them at every start, half of a sanitized test's start-up time.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE -no-pie)
    endif()
  endif()
  if(HADREL_PCH AND NOT ARG_NO_PCH)
    if(ARG_WIDGETS)
      target_precompile_headers(${target} PRIVATE ${HADREL_PCH_HEADERS} ${HADREL_PCH_WIDGET_HEADERS})
    else()
      target_precompile_headers(${target} PRIVATE ${HADREL_PCH_HEADERS})
    endif()
  endif()
endfunction()

# Sanitized code runs several times slower: there a test counts as hung only after three times
# its time (the kill tests start a sanitized child program some hundred times), and a test that
# waits for a program by its own clock takes HADREL_TEST_SLOWNESS to stretch its waits.
if(HADREL_SANITIZE)
  set(HADREL_TEST_SLOWNESS 3)
else()
  set(HADREL_TEST_SLOWNESS 1)
endif()

# hadrel_test_timeout(<var> <seconds>): a test's time limit in this build.
function(hadrel_test_timeout var seconds)
  math(EXPR seconds "${seconds} * ${HADREL_TEST_SLOWNESS}")
  set(${var} ${seconds} PARENT_SCOPE)
endfunction()

# hadrel_unity_apart(<target> <file>...): keeps the files out of the target's unity batches; the
# comment before each call says why they cannot share a batch.
function(hadrel_unity_apart target)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# hadrel_add_test(<name> LABEL unit|integration|ui [TIMEOUT <seconds a case may take>] [EACH_CASE]
#                 SOURCES ... [LIBS ...])
# One test program; CTest runs each of its suites as one test, `<name>.<Suite>` (EACH_CASE: each
# case as one test, `Suite.Case`, for cases that still need a fresh process; say why).
function(hadrel_add_test name)
  cmake_parse_arguments(ARG "EACH_CASE" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  hadrel_test_timeout(ARG_TIMEOUT ${ARG_TIMEOUT})
  add_executable(${name} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY HADREL_TEST_AND_BENCH_TARGETS ${name})
  hadrel_target_defaults(${name} WIDGETS)
  target_link_libraries(${name} PRIVATE hadrel_test_support ${ARG_LIBS})
  hadrel_use_test_pch(${name})
  add_dependencies(${name} hadrel_assets)
  if(NOT HADREL_TEST_DEBUG_INFO)
    target_link_options(${name} PRIVATE -Wl,--strip-debug)
  endif()
  if(ARG_EACH_CASE)
    # Cases that still depend on starting in a fresh process: each is a CTest test of its own.
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} COST ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HADREL_SOURCE_DIR=${PROJECT_SOURCE_DIR};HADREL_AUDIO_OUTPUT=null")
    return()
  endif()
  # CTest runs each suite of the program as one test (cmake/HadrelTestSuites.cmake). A program
  # given a longer time runs long cases (kill loops, crash loops): its suites start first, so that
  # they do not end a parallel run alone.
  set(long OFF)
  if(ARG_TIMEOUT GREATER 120)
    set(long ON)
  endif()
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS "${suites_file}"
    COMMAND "${CMAKE_COMMAND}"
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>"
      -D "TEST_NAME=${name}"
      -D "TEST_WORKING_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
      -D "CTEST_FILE=${suites_file}"
      -D "TEST_LABEL=${ARG_LABEL}"
      -D "TEST_TIMEOUT=${ARG_TIMEOUT}"
      -D "TEST_LONG=${long}"
      -D "TEST_ENVIRONMENT=QT_QPA_PLATFORM=offscreen;HADREL_SOURCE_DIR=${PROJECT_SOURCE_DIR};HADREL_AUDIO_OUTPUT=null"
      -D "DISCOVERY_TIMEOUT=60"
      -P "${PROJECT_SOURCE_DIR}/cmake/HadrelTestSuites.cmake"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS \"${suites_file}\")\n"
    "  include(\"${suites_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# hadrel_test_sources(<program> SOURCES ... [LIBS ...]): adds sources and libraries to a test
# program made by hadrel_add_test, so that the fragments of one area build into one program.
function(hadrel_test_sources name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  target_sources(${name} PRIVATE ${ARG_SOURCES})
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# The ci preset compiles every benchmark into one object library (hadrel_benchmarks, made in
# bench/CMakeLists.txt) in shared unity batches and links none: CI checks that they compile, and
# some seventy programs' compiles, moc steps and links were a tenth of a cold build. Elsewhere each
# benchmark is a program of its own, run by hand.
option(HADREL_BENCH_OBJECTS "Compile the benchmarks as one object library, unlinked" OFF)

# hadrel_add_bench(<name> SOURCES ... [LIBS ...]): a Google Benchmark program, built but not run by
# CTest (an object library's share under HADREL_BENCH_OBJECTS).
function(hadrel_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(HADREL_BENCH_OBJECTS)
    list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" REGEX "^[^/]")
    target_sources(hadrel_benchmarks PRIVATE ${ARG_SOURCES})
    if(ARG_LIBS)
      target_link_libraries(hadrel_benchmarks PRIVATE ${ARG_LIBS})
    endif()
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY HADREL_TEST_AND_BENCH_TARGETS ${name})
  hadrel_target_defaults(${name} WIDGETS)
  target_link_libraries(${name} PRIVATE hadrel_bench_support ${ARG_LIBS})
  hadrel_use_test_pch(${name})
  add_dependencies(${name} hadrel_assets)
  if(NOT HADREL_TEST_DEBUG_INFO)
    target_link_options(${name} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# hadrel_add_subdirectories(<dir>... [ELSEWHERE <dir>...])
# Adds each listed folder of the current source folder; a listed folder without a CMakeLists.txt
# is an error, and so is a folder with one that is neither listed nor named under ELSEWHERE
# (added from another place), so that no folder drops out of the build unnoticed.
# A macro, so that the folders are added in the caller's scope.
macro(hadrel_add_subdirectories)
  cmake_parse_arguments(_hadrel_subdirs "" "" "ELSEWHERE" ${ARGN})
  file(GLOB _hadrel_subdir_lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_hadrel_subdir_list IN LISTS _hadrel_subdir_lists)
    get_filename_component(_hadrel_subdir ${_hadrel_subdir_list} DIRECTORY)
    if(NOT _hadrel_subdir IN_LIST _hadrel_subdirs_UNPARSED_ARGUMENTS
       AND NOT _hadrel_subdir IN_LIST _hadrel_subdirs_ELSEWHERE)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${_hadrel_subdir} has a CMakeLists.txt "
                          "but is not listed in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
  foreach(_hadrel_subdir IN ITEMS ${_hadrel_subdirs_UNPARSED_ARGUMENTS})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_hadrel_subdir}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE} lists ${_hadrel_subdir}, which has no CMakeLists.txt")
    endif()
    add_subdirectory(${_hadrel_subdir})
  endforeach()
endmacro()

# hadrel_moc_where_needed(): turns AUTOMOC off for each test and benchmark program none of whose
# own sources declares a meta-object (Q_OBJECT, Q_GADGET, Q_NAMESPACE). Most have none, and each
# program's moc step and its (empty) moc source, compiled on the shared test header, cost a few
# seconds apiece: minutes over a cold build. Called once every program has all its sources.
function(hadrel_moc_where_needed)
  get_property(targets GLOBAL PROPERTY HADREL_TEST_AND_BENCH_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(needed OFF)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        # A source chosen by a generator expression: not read here, so keep moc on.
        set(needed ON)
        break()
      endif()
      if(NOT IS_ABSOLUTE "${source}")
        set(source "${dir}/${source}")
      endif()
      # moc also reads the header of a source's own name beside it.
      get_filename_component(stem "${source}" NAME_WLE)
      get_filename_component(folder "${source}" DIRECTORY)
      foreach(file IN ITEMS "${source}" "${folder}/${stem}.h")
        if(EXISTS "${file}")
          file(STRINGS "${file}" declarations REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
          if(declarations)
            set(needed ON)
          endif()
        endif()
      endforeach()
      if(needed)
        break()
      endif()
    endforeach()
    if(NOT needed)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
endfunction()
