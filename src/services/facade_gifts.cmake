# The facade's gifts calls and the conversions of the gifts records.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gifts_wire.h
  ${CMAKE_CURRENT_LIST_DIR}/gifts_wire.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tolvar_service_impl_gifts.cpp)
