file(REMOVE_RECURSE
  "../../bin/media_store_tests"
  "../../bin/media_store_tests.pdb"
  "CMakeFiles/media_store_tests_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/media_store_tests_autogen.dir/ParseCache.txt"
  "media_store_tests_autogen"
  "CMakeFiles/media_store_tests.dir/cmake_pch.hxx.gch"
  "CMakeFiles/media_store_tests.dir/cmake_pch.hxx.gch.d"
  "CMakeFiles/media_store_tests.dir/media_store_io_test.cpp.o"
  "CMakeFiles/media_store_tests.dir/media_store_io_test.cpp.o.d"
  "CMakeFiles/media_store_tests.dir/media_store_tests_autogen/mocs_compilation.cpp.o"
  "CMakeFiles/media_store_tests.dir/media_store_tests_autogen/mocs_compilation.cpp.o.d"
  "media_store_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/media_store_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
