# The account controller against the fake backend, with an injected clock and timer waits.
hadrel_add_test(state_auth_tests LABEL integration SOURCES
  auth_fixture.h auth_fixture.cpp
  auth_restore_test.cpp
  auth_signin_test.cpp
  auth_qr_test.cpp
  auth_account_test.cpp
  auth_vault_test.cpp
  LIBS hadrel_fake_backend tolvar_proto)
