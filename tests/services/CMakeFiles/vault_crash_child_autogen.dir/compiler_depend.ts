# CMAKE generated file: DO NOT EDIT!
# Timestamp file for custom commands dependencies management for vault_crash_child_autogen.
