# The local stores of the backend facade: secrets, install identity, outbox, cache clearing and
# external addresses.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/store_keys.h
  ${CMAKE_CURRENT_LIST_DIR}/secure_random.h
  ${CMAKE_CURRENT_LIST_DIR}/secure_random.cpp
  ${CMAKE_CURRENT_LIST_DIR}/secret_store.h
  ${CMAKE_CURRENT_LIST_DIR}/secret_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_token_store.h
  ${CMAKE_CURRENT_LIST_DIR}/auth_token_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_install.h
  ${CMAKE_CURRENT_LIST_DIR}/device_install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outbox_store.h
  ${CMAKE_CURRENT_LIST_DIR}/outbox_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clear_cache.h
  ${CMAKE_CURRENT_LIST_DIR}/clear_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files_in_use.h
  ${CMAKE_CURRENT_LIST_DIR}/files_in_use.cpp
  ${CMAKE_CURRENT_LIST_DIR}/safe_external_uri.h
  ${CMAKE_CURRENT_LIST_DIR}/safe_external_uri.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emoji_keywords.h
  ${CMAKE_CURRENT_LIST_DIR}/emoji_keywords.cpp)
