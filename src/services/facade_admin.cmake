# The facade's administration calls of groups and channels.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/facade_reply.h
  ${CMAKE_CURRENT_LIST_DIR}/tolvar_service_impl_admin.cpp)
