# Empty dependencies file for services_offline_store_tests.
# This may be replaced when dependencies are built.
