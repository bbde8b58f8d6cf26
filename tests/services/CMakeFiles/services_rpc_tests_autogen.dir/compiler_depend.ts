# CMAKE generated file: DO NOT EDIT!
# Timestamp file for custom commands dependencies management for services_rpc_tests_autogen.
