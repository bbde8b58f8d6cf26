# The facade's send path, history fetch and attachment bytes, against the fake backend over TLS
# and a plain HTTP server on loopback.
hadrel_add_test(services_facade_send_tests LABEL integration SOURCES
  facade_family_fixture.h
  facade_send_test.cpp
  attachment_bytes_test.cpp
  LIBS hadrel_fake_backend tolvar_proto)
