# Empty dependencies file for services_facade_tests.
# This may be replaced when dependencies are built.
