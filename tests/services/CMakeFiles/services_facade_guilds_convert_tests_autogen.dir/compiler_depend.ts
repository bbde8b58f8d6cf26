# CMAKE generated file: DO NOT EDIT!
# Timestamp file for custom commands dependencies management for services_facade_guilds_convert_tests_autogen.
