file(REMOVE_RECURSE
  "../../bin/services_schema_tests"
  "../../bin/services_schema_tests.pdb"
  "CMakeFiles/services_schema_tests_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/services_schema_tests_autogen.dir/ParseCache.txt"
  "services_schema_tests_autogen"
  "CMakeFiles/services_schema_tests.dir/cmake_pch.hxx.gch"
  "CMakeFiles/services_schema_tests.dir/cmake_pch.hxx.gch.d"
  "CMakeFiles/services_schema_tests.dir/schema_test.cpp.o"
  "CMakeFiles/services_schema_tests.dir/schema_test.cpp.o.d"
  "CMakeFiles/services_schema_tests.dir/services_schema_tests_autogen/mocs_compilation.cpp.o"
  "CMakeFiles/services_schema_tests.dir/services_schema_tests_autogen/mocs_compilation.cpp.o.d"
  "CMakeFiles/services_schema_tests.dir/wire_encoding_test.cpp.o"
  "CMakeFiles/services_schema_tests.dir/wire_encoding_test.cpp.o.d"
  "services_schema_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/services_schema_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
