# Empty custom commands generated dependencies file for services_facade_send_tests_autogen.
# This may be replaced when dependencies are built.
