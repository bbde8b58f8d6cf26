file(REMOVE_RECURSE
  "../../bin/store_crash_tests"
  "../../bin/store_crash_tests.pdb"
  "CMakeFiles/store_crash_tests_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/store_crash_tests_autogen.dir/ParseCache.txt"
  "store_crash_tests_autogen"
  "CMakeFiles/store_crash_tests.dir/cmake_pch.hxx.gch"
  "CMakeFiles/store_crash_tests.dir/cmake_pch.hxx.gch.d"
  "CMakeFiles/store_crash_tests.dir/store_crash_test.cpp.o"
  "CMakeFiles/store_crash_tests.dir/store_crash_test.cpp.o.d"
  "CMakeFiles/store_crash_tests.dir/store_crash_tests_autogen/mocs_compilation.cpp.o"
  "CMakeFiles/store_crash_tests.dir/store_crash_tests_autogen/mocs_compilation.cpp.o.d"
  "store_crash_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/store_crash_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
