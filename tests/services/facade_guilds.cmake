# The guild family: its record conversions alone, and its calls against the fake server.
hadrel_add_test(services_facade_guilds_convert_tests LABEL unit SOURCES
  facade_guilds_convert_test.cpp
  LIBS tolvar_proto)
hadrel_add_test(services_facade_guilds_tests LABEL integration SOURCES
  facade_guilds_test.cpp
  LIBS hadrel_fake_backend tolvar_proto)
