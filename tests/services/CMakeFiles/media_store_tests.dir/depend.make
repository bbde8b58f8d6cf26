# Empty dependencies file for media_store_tests.
# This may be replaced when dependencies are built.
