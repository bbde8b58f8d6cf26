# The guild family: its record conversions alone, and its calls against the fake server.
hadrel_test_sources(services_tests SOURCES
  facade_guilds_convert_test.cpp)
hadrel_test_sources(services_integration_tests SOURCES
  facade_guilds_test.cpp)
