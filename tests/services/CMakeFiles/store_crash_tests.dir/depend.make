# Empty dependencies file for store_crash_tests.
# This may be replaced when dependencies are built.
