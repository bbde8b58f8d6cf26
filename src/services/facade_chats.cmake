# The facade's chat and message calls.
target_sources(app PRIVATE tolvar_service_impl_chats.cpp)
