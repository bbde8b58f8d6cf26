# The facade's wire-to-model converters: pure, no server.
hadrel_test_sources(services_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/facade_convert_test.cpp)
