# The desktop services: saving attachments (the name rules, the scripted dialog, writes that
# fail), desktop notifications over the fake notifier, the push hooks and their prompt.
hadrel_add_test(desktop_services_tests LABEL unit SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop/save_attachment_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop/notify_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop/push_service_test.cpp)

# The background "read" action against the fake backend over TLS.
hadrel_test_sources(services_integration_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop/notification_background_test.cpp)

# A child killed again and again while it saves over an existing file, and the test that kills it.
add_executable(save_kill_child ${CMAKE_CURRENT_LIST_DIR}/desktop/save_kill_child.cpp)
hadrel_target_defaults(save_kill_child)
target_link_libraries(save_kill_child PRIVATE app)
hadrel_add_test(save_kill_tests LABEL integration TIMEOUT 300 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop/save_kill_test.cpp)
add_dependencies(save_kill_tests save_kill_child)
target_compile_definitions(save_kill_tests PRIVATE HADREL_SAVE_KILL_CHILD="$<TARGET_FILE:save_kill_child>")

if(NOT WIN32)
  # The freedesktop notifier against a stand-in server, on a session bus of the test's own.
  add_executable(fake_notification_server ${CMAKE_CURRENT_LIST_DIR}/desktop/fake_notification_server.cpp)
  hadrel_target_defaults(fake_notification_server NO_PCH)
  target_link_libraries(fake_notification_server PRIVATE Qt6::Core Qt6::DBus)
  hadrel_add_test(notifier_bus_tests LABEL integration SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/desktop/freedesktop_notifier_test.cpp)
  add_dependencies(notifier_bus_tests fake_notification_server)
endif()
