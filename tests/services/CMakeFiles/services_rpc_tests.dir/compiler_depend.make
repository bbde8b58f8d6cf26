# Empty compiler generated dependencies file for services_rpc_tests.
# This may be replaced when dependencies are built.
