# The facade's topic, discussion, statistics and suggestion calls against the fake backend.
hadrel_add_test(services_facade_topics_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/facade_call_table.h
  ${CMAKE_CURRENT_LIST_DIR}/facade_topics_test.cpp
  LIBS hadrel_fake_backend tolvar_proto)
