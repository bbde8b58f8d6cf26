# Empty dependencies file for services_facade_chats_tests.
# This may be replaced when dependencies are built.
