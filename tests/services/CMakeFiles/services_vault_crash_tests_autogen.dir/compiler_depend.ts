# CMAKE generated file: DO NOT EDIT!
# Timestamp file for custom commands dependencies management for services_vault_crash_tests_autogen.
