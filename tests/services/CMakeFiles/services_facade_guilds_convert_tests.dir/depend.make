# Empty dependencies file for services_facade_guilds_convert_tests.
# This may be replaced when dependencies are built.
