# The facade's wire-to-model converters: pure, no server.
hadrel_add_test(services_facade_convert_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/facade_convert_test.cpp
  LIBS tolvar_proto)
