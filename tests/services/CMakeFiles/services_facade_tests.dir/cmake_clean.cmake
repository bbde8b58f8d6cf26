file(REMOVE_RECURSE
  "../../bin/services_facade_tests"
  "../../bin/services_facade_tests.pdb"
  "CMakeFiles/services_facade_tests_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/services_facade_tests_autogen.dir/ParseCache.txt"
  "services_facade_tests_autogen"
  "CMakeFiles/services_facade_tests.dir/auth_interceptor_test.cpp.o"
  "CMakeFiles/services_facade_tests.dir/auth_interceptor_test.cpp.o.d"
  "CMakeFiles/services_facade_tests.dir/cmake_pch.hxx.gch"
  "CMakeFiles/services_facade_tests.dir/cmake_pch.hxx.gch.d"
  "CMakeFiles/services_facade_tests.dir/services_facade_tests_autogen/mocs_compilation.cpp.o"
  "CMakeFiles/services_facade_tests.dir/services_facade_tests_autogen/mocs_compilation.cpp.o.d"
  "CMakeFiles/services_facade_tests.dir/tolvar_service_test.cpp.o"
  "CMakeFiles/services_facade_tests.dir/tolvar_service_test.cpp.o.d"
  "services_facade_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/services_facade_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
