# Empty custom commands generated dependencies file for media_store_tests_autogen.
# This may be replaced when dependencies are built.
