# hadrel_e2ee_fakes: the sending peer of the end-to-end encryption tests and a keychain
# stand-in that keeps its entries in files.
add_library(hadrel_e2ee_fakes STATIC
  ${CMAKE_CURRENT_LIST_DIR}/e2ee_test_sender.h ${CMAKE_CURRENT_LIST_DIR}/e2ee_test_sender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_secure_store.h ${CMAKE_CURRENT_LIST_DIR}/file_secure_store.cpp)
hadrel_target_defaults(hadrel_e2ee_fakes)
target_include_directories(hadrel_e2ee_fakes PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(hadrel_e2ee_fakes PUBLIC app OpenSSL::Crypto)

# Vault contents written as another device or the old password backup writes them.
add_library(hadrel_vault_fakes STATIC
  ${CMAKE_CURRENT_LIST_DIR}/vault_builder.h ${CMAKE_CURRENT_LIST_DIR}/vault_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_vault.h ${CMAKE_CURRENT_LIST_DIR}/fake_vault.cpp)
hadrel_target_defaults(hadrel_vault_fakes NO_PCH)
set_target_properties(hadrel_vault_fakes PROPERTIES AUTOMOC OFF)
target_include_directories(hadrel_vault_fakes PUBLIC ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(hadrel_vault_fakes PUBLIC hadrel_fake_backend tolvar_proto Qt6::Core OpenSSL::Crypto)
