# CMAKE generated file: DO NOT EDIT!
# Timestamp file for compiler generated dependencies management for services_offline_store_tests.
