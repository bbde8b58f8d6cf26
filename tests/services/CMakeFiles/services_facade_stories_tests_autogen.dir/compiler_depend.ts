# CMAKE generated file: DO NOT EDIT!
# Timestamp file for custom commands dependencies management for services_facade_stories_tests_autogen.
