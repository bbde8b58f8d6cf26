# Empty compiler generated dependencies file for media_cache_tests.
# This may be replaced when dependencies are built.
