
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt-vault/tests/services/CMakeFiles/services_rpc_tests.dir/cmake_pch.hxx.cxx" "tests/services/CMakeFiles/services_rpc_tests.dir/cmake_pch.hxx.gch" "gcc" "tests/services/CMakeFiles/services_rpc_tests.dir/cmake_pch.hxx.gch.d"
  "/work/wt-vault/tests/services/CMakeFiles/services_rpc_tests.dir/cmake_pch.hxx" "tests/services/CMakeFiles/services_rpc_tests.dir/cmake_pch.hxx.gch" "gcc" "tests/services/CMakeFiles/services_rpc_tests.dir/cmake_pch.hxx.gch.d"
  "/work/wt-vault/tests/services/rpc_bridge_test.cpp" "tests/services/CMakeFiles/services_rpc_tests.dir/rpc_bridge_test.cpp.o" "gcc" "tests/services/CMakeFiles/services_rpc_tests.dir/rpc_bridge_test.cpp.o.d"
  "/work/wt-vault/tests/services/CMakeFiles/services_rpc_tests.dir/cmake_pch.hxx" "tests/services/CMakeFiles/services_rpc_tests.dir/rpc_bridge_test.cpp.o" "gcc" "tests/services/CMakeFiles/services_rpc_tests.dir/rpc_bridge_test.cpp.o.d"
  "/work/wt-vault/tests/services/services_rpc_tests_autogen/mocs_compilation.cpp" "tests/services/CMakeFiles/services_rpc_tests.dir/services_rpc_tests_autogen/mocs_compilation.cpp.o" "gcc" "tests/services/CMakeFiles/services_rpc_tests.dir/services_rpc_tests_autogen/mocs_compilation.cpp.o.d"
  "/work/wt-vault/tests/services/CMakeFiles/services_rpc_tests.dir/cmake_pch.hxx" "tests/services/CMakeFiles/services_rpc_tests.dir/services_rpc_tests_autogen/mocs_compilation.cpp.o" "gcc" "tests/services/CMakeFiles/services_rpc_tests.dir/services_rpc_tests_autogen/mocs_compilation.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt-vault/tests/CMakeFiles/hadrel_test_support.dir/DependInfo.cmake"
  "/work/wt-vault/tests/fakes/CMakeFiles/hadrel_fake_backend.dir/DependInfo.cmake"
  "/work/wt-vault/proto/CMakeFiles/tolvar_proto.dir/DependInfo.cmake"
  "/work/wt-vault/src/CMakeFiles/app.dir/DependInfo.cmake"
  "/work/wt-vault/src/CMakeFiles/hadrel_kit.dir/DependInfo.cmake"
  "/work/wt-vault/platform/CMakeFiles/platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
