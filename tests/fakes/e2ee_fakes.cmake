# hadrel_e2ee_fakes: the sending peer of the end-to-end encryption tests and a keychain
# stand-in that keeps its entries in files.
add_library(hadrel_e2ee_fakes STATIC
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_test_sender.h ${CMAKE_CURRENT_LIST_DIR}/e2ee_test_sender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_secure_store.h ${CMAKE_CURRENT_LIST_DIR}/file_secure_store.cpp)
hadrel_target_defaults(hadrel_e2ee_fakes)
target_include_directories(hadrel_e2ee_fakes PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(hadrel_e2ee_fakes PUBLIC app OpenSSL::Crypto)
