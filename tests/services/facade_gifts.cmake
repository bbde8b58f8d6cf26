# The facade's gifts calls against the fake backend.
hadrel_test_sources(services_integration_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/facade_call_table.h
  ${CMAKE_CURRENT_LIST_DIR}/facade_gifts_test.cpp)
