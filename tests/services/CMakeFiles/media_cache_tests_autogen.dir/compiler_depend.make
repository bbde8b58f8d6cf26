# Empty custom commands generated dependencies file for media_cache_tests_autogen.
# This may be replaced when dependencies are built.
