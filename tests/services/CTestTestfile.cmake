# CMake generated Testfile for 
# Source directory: /work/wt-vault/tests/services
# Build directory: /work/wt-vault/tests/services
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt-vault/tests/services/services_schema_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/services_rpc_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/store_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/store_crash_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/media_store_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/media_cache_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/media_crash_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/services_facade_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/services_offline_store_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/services_facade_convert_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/services_facade_send_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/services_facade_chats_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/services_facade_admin_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/services_facade_stories_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/services_facade_topics_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/services_facade_guilds_convert_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/services_facade_guilds_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/services_facade_e2ee_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/services_facade_vault_tests[1]_include.cmake")
include("/work/wt-vault/tests/services/services_vault_crash_tests[1]_include.cmake")
