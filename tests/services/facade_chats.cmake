# The facade's chat and message calls against the fake backend over TLS.
hadrel_test_sources(services_integration_tests SOURCES
  facade_family_fixture.h
  facade_chats_test.cpp)
