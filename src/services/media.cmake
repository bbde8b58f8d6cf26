# The media fetch path: the disk store, signed addresses and the per-window media cache.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/presigned_upload.h
  ${CMAKE_CURRENT_LIST_DIR}/presigned_upload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signed_media_url.h
  ${CMAKE_CURRENT_LIST_DIR}/signed_media_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reply_progress.h
  ${CMAKE_CURRENT_LIST_DIR}/media_store_io.h
  ${CMAKE_CURRENT_LIST_DIR}/media_store_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/load_gate.h
  ${CMAKE_CURRENT_LIST_DIR}/media_cache.h
  ${CMAKE_CURRENT_LIST_DIR}/media_cache_parts.h
  ${CMAKE_CURRENT_LIST_DIR}/media_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_cache_sign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_image.h
  ${CMAKE_CURRENT_LIST_DIR}/media_image.cpp)

# The upload pipeline: presigned uploads (above) and preparing photos and videos for them.
target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/image_meta.h
  ${CMAKE_CURRENT_LIST_DIR}/image_meta.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_compress.h
  ${CMAKE_CURRENT_LIST_DIR}/media_compress.cpp)
