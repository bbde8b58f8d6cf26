# The cryptographic core of end-to-end encryption and its error types.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_errors.h
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_labels.h
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_core.h
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_core.cpp)
# The per-account key store, the cross-window lease and the device key manager.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/prefs_key_store.h
  ${CMAKE_CURRENT_LIST_DIR}/prefs_key_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ratchet_lease_io.h
  ${CMAKE_CURRENT_LIST_DIR}/ratchet_lease_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ratchet_lease.h
  ${CMAKE_CURRENT_LIST_DIR}/ratchet_lease.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/key_manager.cpp)
# Opening envelopes, the inner payload of opened texts and the decrypted-text cache.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_service.h
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_inner.h
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_inner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_message_cache.h
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_message_cache.cpp)
# The key vault's secret, recovery code and entry sealing, device pairing and the legacy
# password backup.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vault_recovery.h
  ${CMAKE_CURRENT_LIST_DIR}/vault_recovery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vault_pairing.h
  ${CMAKE_CURRENT_LIST_DIR}/vault_pairing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_backup.h
  ${CMAKE_CURRENT_LIST_DIR}/account_backup.cpp)
