file(REMOVE_RECURSE
  "../../bin/services_vault_crash_tests"
  "../../bin/services_vault_crash_tests.pdb"
  "CMakeFiles/services_vault_crash_tests_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/services_vault_crash_tests_autogen.dir/ParseCache.txt"
  "services_vault_crash_tests_autogen"
  "CMakeFiles/services_vault_crash_tests.dir/cmake_pch.hxx.gch"
  "CMakeFiles/services_vault_crash_tests.dir/cmake_pch.hxx.gch.d"
  "CMakeFiles/services_vault_crash_tests.dir/services_vault_crash_tests_autogen/mocs_compilation.cpp.o"
  "CMakeFiles/services_vault_crash_tests.dir/services_vault_crash_tests_autogen/mocs_compilation.cpp.o.d"
  "CMakeFiles/services_vault_crash_tests.dir/vault_crash_test.cpp.o"
  "CMakeFiles/services_vault_crash_tests.dir/vault_crash_test.cpp.o.d"
  "services_vault_crash_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/services_vault_crash_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
