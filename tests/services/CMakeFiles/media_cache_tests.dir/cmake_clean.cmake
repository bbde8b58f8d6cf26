file(REMOVE_RECURSE
  "../../bin/media_cache_tests"
  "../../bin/media_cache_tests.pdb"
  "CMakeFiles/media_cache_tests_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/media_cache_tests_autogen.dir/ParseCache.txt"
  "media_cache_tests_autogen"
  "CMakeFiles/media_cache_tests.dir/cmake_pch.hxx.gch"
  "CMakeFiles/media_cache_tests.dir/cmake_pch.hxx.gch.d"
  "CMakeFiles/media_cache_tests.dir/media_cache_test.cpp.o"
  "CMakeFiles/media_cache_tests.dir/media_cache_test.cpp.o.d"
  "CMakeFiles/media_cache_tests.dir/media_cache_tests_autogen/mocs_compilation.cpp.o"
  "CMakeFiles/media_cache_tests.dir/media_cache_tests_autogen/mocs_compilation.cpp.o.d"
  "CMakeFiles/media_cache_tests.dir/media_image_test.cpp.o"
  "CMakeFiles/media_cache_tests.dir/media_image_test.cpp.o.d"
  "CMakeFiles/media_cache_tests.dir/media_sign_test.cpp.o"
  "CMakeFiles/media_cache_tests.dir/media_sign_test.cpp.o.d"
  "media_cache_tests[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/media_cache_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
