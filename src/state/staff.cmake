# The account controller's staff desk, own reports, notices and support calls, and the conversion
# of the service's moderation messages.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/staff_wire.h
  ${CMAKE_CURRENT_LIST_DIR}/staff_wire.cpp)
