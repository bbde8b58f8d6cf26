# Empty dependencies file for media_crash_writer.
# This may be replaced when dependencies are built.
