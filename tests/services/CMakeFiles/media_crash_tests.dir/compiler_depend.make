# Empty compiler generated dependencies file for media_crash_tests.
# This may be replaced when dependencies are built.
