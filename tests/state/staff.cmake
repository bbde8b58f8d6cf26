# The moderation records and vocabulary, and the account controller's staff desk, own reports,
# notices and support calls against the fake backend.
hadrel_add_test(moderation_records_tests LABEL unit SOURCES
  moderation_records_test.cpp
  LIBS tolvar_proto)
