# Empty dependencies file for services_facade_topics_tests.
# This may be replaced when dependencies are built.
