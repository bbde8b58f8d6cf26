# The facade's wire-to-model converters and the small rules they share with the live stream.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/facade_convert_rules.h
  ${CMAKE_CURRENT_LIST_DIR}/facade_convert_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tolvar_service_impl_convert_message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tolvar_service_impl_convert_chat.cpp)
