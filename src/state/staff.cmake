# The account controller's staff desk, own reports, notices and support, and their wire edge in
# services/ (the moderation calls and the conversion of their messages).
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../services/staff_wire.h
  ${CMAKE_CURRENT_LIST_DIR}/../services/staff_wire.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../services/staff_calls.h
  ${CMAKE_CURRENT_LIST_DIR}/../services/staff_calls.cpp)
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/auth_controller_staff.cpp)
