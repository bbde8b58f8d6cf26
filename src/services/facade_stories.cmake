# The facade's story calls.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tolvar_service_impl_stories.cpp)
