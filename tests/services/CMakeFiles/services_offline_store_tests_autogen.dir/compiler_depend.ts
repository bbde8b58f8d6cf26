# CMAKE generated file: DO NOT EDIT!
# Timestamp file for custom commands dependencies management for services_offline_store_tests_autogen.
