# Empty custom commands generated dependencies file for services_rpc_tests_autogen.
# This may be replaced when dependencies are built.
