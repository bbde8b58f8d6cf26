# The moderation records and vocabulary, and the account controller's staff desk, own reports,
# notices and support calls against the fake backend.
hadrel_test_sources(state_tests SOURCES
  moderation_records_test.cpp)

hadrel_test_sources(state_integration_tests SOURCES
  auth_staff_test.cpp)
