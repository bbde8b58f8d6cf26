# CMAKE generated file: DO NOT EDIT!
# Timestamp file for custom commands dependencies management for media_crash_writer_autogen.
