file(REMOVE_RECURSE
  "../../bin/media_crash_tests"
  "../../bin/media_crash_tests.pdb"
  "CMakeFiles/media_crash_tests_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/media_crash_tests_autogen.dir/ParseCache.txt"
  "media_crash_tests_autogen"
  "CMakeFiles/media_crash_tests.dir/cmake_pch.hxx.gch"
  "CMakeFiles/media_crash_tests.dir/cmake_pch.hxx.gch.d"
  "CMakeFiles/media_crash_tests.dir/media_crash_test.cpp.o"
  "CMakeFiles/media_crash_tests.dir/media_crash_test.cpp.o.d"
  "CMakeFiles/media_crash_tests.dir/media_crash_tests_autogen/mocs_compilation.cpp.o"
  "CMakeFiles/media_crash_tests.dir/media_crash_tests_autogen/mocs_compilation.cpp.o.d"
  "media_crash_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/media_crash_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
