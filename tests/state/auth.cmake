# The account controller against the fake backend, with an injected clock and timer waits.
hadrel_test_sources(state_integration_tests SOURCES
  auth_fixture.h auth_fixture.cpp
  auth_restore_test.cpp
  auth_signin_test.cpp
  auth_qr_test.cpp
  auth_account_test.cpp
  auth_vault_test.cpp)
