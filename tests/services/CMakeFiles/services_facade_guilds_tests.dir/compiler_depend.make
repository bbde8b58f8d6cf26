# Empty compiler generated dependencies file for services_facade_guilds_tests.
# This may be replaced when dependencies are built.
