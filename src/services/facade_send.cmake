# The facade's send path and history fetch, and the bytes of attachments.
target_sources(app PRIVATE
  facade_records.h
  facade_wire_helpers.h
  tolvar_service_impl_send.cpp
  attachment_bytes.h attachment_bytes.cpp)
