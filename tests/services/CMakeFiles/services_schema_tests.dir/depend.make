# Empty dependencies file for services_schema_tests.
# This may be replaced when dependencies are built.
