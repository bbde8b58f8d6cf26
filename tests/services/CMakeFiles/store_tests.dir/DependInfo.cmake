
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt-vault/tests/services/clear_cache_test.cpp" "tests/services/CMakeFiles/store_tests.dir/clear_cache_test.cpp.o" "gcc" "tests/services/CMakeFiles/store_tests.dir/clear_cache_test.cpp.o.d"
  "/work/wt-vault/tests/services/CMakeFiles/store_tests.dir/cmake_pch.hxx" "tests/services/CMakeFiles/store_tests.dir/clear_cache_test.cpp.o" "gcc" "tests/services/CMakeFiles/store_tests.dir/clear_cache_test.cpp.o.d"
  "/work/wt-vault/tests/services/CMakeFiles/store_tests.dir/cmake_pch.hxx.cxx" "tests/services/CMakeFiles/store_tests.dir/cmake_pch.hxx.gch" "gcc" "tests/services/CMakeFiles/store_tests.dir/cmake_pch.hxx.gch.d"
  "/work/wt-vault/tests/services/CMakeFiles/store_tests.dir/cmake_pch.hxx" "tests/services/CMakeFiles/store_tests.dir/cmake_pch.hxx.gch" "gcc" "tests/services/CMakeFiles/store_tests.dir/cmake_pch.hxx.gch.d"
  "/work/wt-vault/tests/services/device_install_test.cpp" "tests/services/CMakeFiles/store_tests.dir/device_install_test.cpp.o" "gcc" "tests/services/CMakeFiles/store_tests.dir/device_install_test.cpp.o.d"
  "/work/wt-vault/tests/services/CMakeFiles/store_tests.dir/cmake_pch.hxx" "tests/services/CMakeFiles/store_tests.dir/device_install_test.cpp.o" "gcc" "tests/services/CMakeFiles/store_tests.dir/device_install_test.cpp.o.d"
  "/work/wt-vault/tests/services/outbox_store_test.cpp" "tests/services/CMakeFiles/store_tests.dir/outbox_store_test.cpp.o" "gcc" "tests/services/CMakeFiles/store_tests.dir/outbox_store_test.cpp.o.d"
  "/work/wt-vault/tests/services/CMakeFiles/store_tests.dir/cmake_pch.hxx" "tests/services/CMakeFiles/store_tests.dir/outbox_store_test.cpp.o" "gcc" "tests/services/CMakeFiles/store_tests.dir/outbox_store_test.cpp.o.d"
  "/work/wt-vault/tests/services/safe_external_uri_test.cpp" "tests/services/CMakeFiles/store_tests.dir/safe_external_uri_test.cpp.o" "gcc" "tests/services/CMakeFiles/store_tests.dir/safe_external_uri_test.cpp.o.d"
  "/work/wt-vault/tests/services/CMakeFiles/store_tests.dir/cmake_pch.hxx" "tests/services/CMakeFiles/store_tests.dir/safe_external_uri_test.cpp.o" "gcc" "tests/services/CMakeFiles/store_tests.dir/safe_external_uri_test.cpp.o.d"
  "/work/wt-vault/tests/services/secret_store_test.cpp" "tests/services/CMakeFiles/store_tests.dir/secret_store_test.cpp.o" "gcc" "tests/services/CMakeFiles/store_tests.dir/secret_store_test.cpp.o.d"
  "/work/wt-vault/tests/services/CMakeFiles/store_tests.dir/cmake_pch.hxx" "tests/services/CMakeFiles/store_tests.dir/secret_store_test.cpp.o" "gcc" "tests/services/CMakeFiles/store_tests.dir/secret_store_test.cpp.o.d"
  "/work/wt-vault/tests/services/store_tests_autogen/mocs_compilation.cpp" "tests/services/CMakeFiles/store_tests.dir/store_tests_autogen/mocs_compilation.cpp.o" "gcc" "tests/services/CMakeFiles/store_tests.dir/store_tests_autogen/mocs_compilation.cpp.o.d"
  "/work/wt-vault/tests/services/CMakeFiles/store_tests.dir/cmake_pch.hxx" "tests/services/CMakeFiles/store_tests.dir/store_tests_autogen/mocs_compilation.cpp.o" "gcc" "tests/services/CMakeFiles/store_tests.dir/store_tests_autogen/mocs_compilation.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt-vault/tests/CMakeFiles/hadrel_test_support.dir/DependInfo.cmake"
  "/work/wt-vault/src/CMakeFiles/app.dir/DependInfo.cmake"
  "/work/wt-vault/src/CMakeFiles/hadrel_kit.dir/DependInfo.cmake"
  "/work/wt-vault/platform/CMakeFiles/platform.dir/DependInfo.cmake"
  "/work/wt-vault/proto/CMakeFiles/tolvar_proto.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
