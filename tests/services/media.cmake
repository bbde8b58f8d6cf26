# The media fetch path: the disk store alone, then the cache, the signing batcher and the media
# images against a loopback HTTPS server.
hadrel_test_sources(services_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/media_store_io_test.cpp)

hadrel_test_sources(services_integration_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/media_test_env.h
  ${CMAKE_CURRENT_LIST_DIR}/media_cache_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_sign_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_image_test.cpp)

# A child that stores media objects in a loop until it is killed, and the test that kills it
# mid-write.
add_executable(media_crash_writer ${CMAKE_CURRENT_LIST_DIR}/media_crash_writer.cpp)
hadrel_target_defaults(media_crash_writer)
target_link_libraries(media_crash_writer PRIVATE app)
target_link_options(media_crash_writer PRIVATE -Wl,--as-needed)
hadrel_test_sources(services_crash_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/media_crash_test.cpp)
add_dependencies(services_crash_tests media_crash_writer)
target_compile_definitions(services_crash_tests PRIVATE
  HADREL_MEDIA_CRASH_WRITER="$<TARGET_FILE:media_crash_writer>")
