# The account controller's sign-in, account and sign-out parts, and its wire edge in services/.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../services/auth_calls.h
  ${CMAKE_CURRENT_LIST_DIR}/../services/auth_calls.cpp)
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/auth_failure_text.h
  ${CMAKE_CURRENT_LIST_DIR}/auth_controller_signin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_controller_qr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_controller_account.cpp)
