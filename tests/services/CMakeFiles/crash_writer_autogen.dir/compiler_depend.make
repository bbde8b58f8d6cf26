# Empty custom commands generated dependencies file for crash_writer_autogen.
# This may be replaced when dependencies are built.
