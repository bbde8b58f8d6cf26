# Tests of the sealing of offline snapshot files.
hadrel_test_sources(crypto_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/offline_snapshot_cipher_test.cpp)
