# Tests of the sealing of offline snapshot files.
hadrel_add_test(snapshot_cipher_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/offline_snapshot_cipher_test.cpp)
