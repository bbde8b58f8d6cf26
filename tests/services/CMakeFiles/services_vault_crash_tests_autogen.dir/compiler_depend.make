# Empty custom commands generated dependencies file for services_vault_crash_tests_autogen.
# This may be replaced when dependencies are built.
