# Empty dependencies file for crash_writer.
# This may be replaced when dependencies are built.
