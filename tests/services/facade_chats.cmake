# The facade's chat and message calls against the fake backend over TLS.
hadrel_add_test(services_facade_chats_tests LABEL integration SOURCES
  facade_family_fixture.h
  facade_chats_test.cpp
  LIBS hadrel_fake_backend tolvar_proto)
