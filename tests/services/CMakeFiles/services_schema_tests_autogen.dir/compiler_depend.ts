# CMAKE generated file: DO NOT EDIT!
# Timestamp file for custom commands dependencies management for services_schema_tests_autogen.
