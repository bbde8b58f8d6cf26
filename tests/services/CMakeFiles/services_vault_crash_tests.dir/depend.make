# Empty dependencies file for services_vault_crash_tests.
# This may be replaced when dependencies are built.
