# The facade's topic, discussion, statistics and suggestion calls.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tolvar_service_impl_topics.cpp)
