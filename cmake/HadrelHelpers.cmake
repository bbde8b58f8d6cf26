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
option(HADREL_PCH "Precompile the Qt headers of each target" ON)

# Applies the project's compile options to one of our own targets.
# WIDGETS adds the widget headers to its precompiled header.
function(hadrel_target_defaults target)
  cmake_parse_arguments(ARG "WIDGETS;NO_PCH" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror=return-type)
  target_compile_definitions(${target} PRIVATE
    QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
  if(HADREL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(HADREL_PCH AND NOT ARG_NO_PCH)
    if(ARG_WIDGETS)
      target_precompile_headers(${target} PRIVATE ${HADREL_PCH_HEADERS} ${HADREL_PCH_WIDGET_HEADERS})
    else()
      target_precompile_headers(${target} PRIVATE ${HADREL_PCH_HEADERS})
    endif()
  endif()
endfunction()

# hadrel_add_test(<name> LABEL unit|integration|ui SOURCES ... [LIBS ...])
# One test program; CTest learns its cases through gtest_discover_tests.
function(hadrel_add_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  hadrel_target_defaults(${name} WIDGETS)
  target_link_libraries(${name} PRIVATE hadrel_test_support ${ARG_LIBS})
  add_dependencies(${name} hadrel_assets)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HADREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# hadrel_add_bench(<name> SOURCES ... [LIBS ...]): a Google Benchmark program, built but not run by CTest.
function(hadrel_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  hadrel_target_defaults(${name} WIDGETS)
  target_link_libraries(${name} PRIVATE hadrel_bench_support ${ARG_LIBS})
  add_dependencies(${name} hadrel_assets)
endfunction()
