# Empty compiler generated dependencies file for services_facade_vault_tests.
# This may be replaced when dependencies are built.
