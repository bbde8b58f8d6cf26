# Sealing of the offline snapshot files.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/offline_snapshot_cipher.h
  ${CMAKE_CURRENT_LIST_DIR}/offline_snapshot_cipher.cpp)
