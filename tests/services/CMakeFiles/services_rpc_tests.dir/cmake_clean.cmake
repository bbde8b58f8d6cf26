file(REMOVE_RECURSE
  "../../bin/services_rpc_tests"
  "../../bin/services_rpc_tests.pdb"
  "CMakeFiles/services_rpc_tests_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/services_rpc_tests_autogen.dir/ParseCache.txt"
  "services_rpc_tests_autogen"
  "CMakeFiles/services_rpc_tests.dir/cmake_pch.hxx.gch"
  "CMakeFiles/services_rpc_tests.dir/cmake_pch.hxx.gch.d"
  "CMakeFiles/services_rpc_tests.dir/rpc_bridge_test.cpp.o"
  "CMakeFiles/services_rpc_tests.dir/rpc_bridge_test.cpp.o.d"
  "CMakeFiles/services_rpc_tests.dir/services_rpc_tests_autogen/mocs_compilation.cpp.o"
  "CMakeFiles/services_rpc_tests.dir/services_rpc_tests_autogen/mocs_compilation.cpp.o.d"
  "services_rpc_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/services_rpc_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
