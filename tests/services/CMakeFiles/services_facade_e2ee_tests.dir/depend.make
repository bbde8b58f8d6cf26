# Empty dependencies file for services_facade_e2ee_tests.
# This may be replaced when dependencies are built.
