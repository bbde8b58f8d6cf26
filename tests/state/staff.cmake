# The moderation records and vocabulary, and the account controller's staff desk, own reports,
# notices and support calls against the fake backend.
hadrel_add_test(moderation_records_tests LABEL unit SOURCES
  moderation_records_test.cpp
  LIBS tolvar_proto)

hadrel_add_test(state_staff_tests LABEL integration SOURCES
  auth_staff_test.cpp
  LIBS hadrel_fake_backend tolvar_proto)
