# The facade's story calls against the fake backend.
hadrel_test_sources(services_integration_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/facade_call_table.h
  ${CMAKE_CURRENT_LIST_DIR}/facade_stories_test.cpp)
