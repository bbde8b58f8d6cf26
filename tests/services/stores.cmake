# Tests of the facade's local stores.
hadrel_test_sources(services_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/secret_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_install_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outbox_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/safe_external_uri_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clear_cache_test.cpp)

# A child that rewrites an outbox and a sealed snapshot in a loop until it is killed, and the
# test that kills it mid-write.
add_executable(crash_writer ${CMAKE_CURRENT_LIST_DIR}/crash_writer.cpp)
hadrel_target_defaults(crash_writer)
target_link_libraries(crash_writer PRIVATE app)
# Load only the libraries the writer uses, so that each of the many short runs starts fast.
target_link_options(crash_writer PRIVATE -Wl,--as-needed)
hadrel_test_sources(services_crash_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/store_crash_test.cpp)
add_dependencies(services_crash_tests crash_writer)
target_compile_definitions(services_crash_tests PRIVATE
  HADREL_CRASH_WRITER="$<TARGET_FILE:crash_writer>")
