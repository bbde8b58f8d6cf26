file(REMOVE_RECURSE
  "../../bin/store_tests"
  "../../bin/store_tests.pdb"
  "CMakeFiles/store_tests_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/store_tests_autogen.dir/ParseCache.txt"
  "store_tests_autogen"
  "CMakeFiles/store_tests.dir/clear_cache_test.cpp.o"
  "CMakeFiles/store_tests.dir/clear_cache_test.cpp.o.d"
  "CMakeFiles/store_tests.dir/cmake_pch.hxx.gch"
  "CMakeFiles/store_tests.dir/cmake_pch.hxx.gch.d"
  "CMakeFiles/store_tests.dir/device_install_test.cpp.o"
  "CMakeFiles/store_tests.dir/device_install_test.cpp.o.d"
  "CMakeFiles/store_tests.dir/outbox_store_test.cpp.o"
  "CMakeFiles/store_tests.dir/outbox_store_test.cpp.o.d"
  "CMakeFiles/store_tests.dir/safe_external_uri_test.cpp.o"
  "CMakeFiles/store_tests.dir/safe_external_uri_test.cpp.o.d"
  "CMakeFiles/store_tests.dir/secret_store_test.cpp.o"
  "CMakeFiles/store_tests.dir/secret_store_test.cpp.o.d"
  "CMakeFiles/store_tests.dir/store_tests_autogen/mocs_compilation.cpp.o"
  "CMakeFiles/store_tests.dir/store_tests_autogen/mocs_compilation.cpp.o.d"
  "store_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/store_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
