# Sealed snapshot files against the same bytes written plainly.
hadrel_add_bench(snapshot_cipher_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/snapshot_cipher_bench.cpp)
