# CMAKE generated file: DO NOT EDIT!
# Timestamp file for custom commands dependencies management for services_facade_admin_tests_autogen.
