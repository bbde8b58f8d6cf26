# Tests of the encryption core, the key stores and the device key manager.
hadrel_test_sources(crypto_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ratchet_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_manager_test.cpp)

# A child that opens a message stream through the key manager until it is killed, and the test
# that kills it mid-write.
add_executable(e2ee_crash_writer ${CMAKE_CURRENT_LIST_DIR}/e2ee_crash_writer.cpp)
hadrel_target_defaults(e2ee_crash_writer)
target_link_libraries(e2ee_crash_writer PRIVATE app hadrel_e2ee_fakes)
target_link_options(e2ee_crash_writer PRIVATE -Wl,--as-needed)
hadrel_add_test(e2ee_crash_tests LABEL integration TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_crash_test.cpp
  LIBS hadrel_e2ee_fakes)
add_dependencies(e2ee_crash_tests e2ee_crash_writer)
target_compile_definitions(e2ee_crash_tests PRIVATE
  HADREL_E2EE_CRASH_WRITER="$<TARGET_FILE:e2ee_crash_writer>")
# Opening envelopes, the inner payload and the decrypted-text cache.
hadrel_test_sources(crypto_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_inner_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_message_cache_test.cpp)
# The vault secret and recovery code, device pairing and the legacy password backup.
hadrel_test_sources(crypto_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/vault_recovery_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vault_pairing_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_backup_test.cpp)
