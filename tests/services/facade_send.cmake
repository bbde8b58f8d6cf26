# The facade's send path, history fetch and attachment bytes, against the fake backend over TLS
# and a plain HTTP server on loopback.
hadrel_test_sources(services_integration_tests SOURCES
  facade_family_fixture.h
  facade_send_test.cpp
  attachment_bytes_test.cpp)
