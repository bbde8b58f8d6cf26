# CMAKE generated file: DO NOT EDIT!
# Timestamp file for custom commands dependencies management for media_cache_tests_autogen.
