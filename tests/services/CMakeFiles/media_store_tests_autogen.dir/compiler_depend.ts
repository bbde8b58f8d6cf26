# CMAKE generated file: DO NOT EDIT!
# Timestamp file for custom commands dependencies management for media_store_tests_autogen.
