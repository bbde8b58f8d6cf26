file(REMOVE_RECURSE
  "../../bin/services_offline_store_tests"
  "../../bin/services_offline_store_tests.pdb"
  "CMakeFiles/services_offline_store_tests_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/services_offline_store_tests_autogen.dir/ParseCache.txt"
  "services_offline_store_tests_autogen"
  "CMakeFiles/services_offline_store_tests.dir/cmake_pch.hxx.gch"
  "CMakeFiles/services_offline_store_tests.dir/cmake_pch.hxx.gch.d"
  "CMakeFiles/services_offline_store_tests.dir/offline_store_test.cpp.o"
  "CMakeFiles/services_offline_store_tests.dir/offline_store_test.cpp.o.d"
  "CMakeFiles/services_offline_store_tests.dir/services_offline_store_tests_autogen/mocs_compilation.cpp.o"
  "CMakeFiles/services_offline_store_tests.dir/services_offline_store_tests_autogen/mocs_compilation.cpp.o.d"
  "services_offline_store_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/services_offline_store_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
