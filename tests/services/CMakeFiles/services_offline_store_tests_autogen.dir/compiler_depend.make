# Empty custom commands generated dependencies file for services_offline_store_tests_autogen.
# This may be replaced when dependencies are built.
