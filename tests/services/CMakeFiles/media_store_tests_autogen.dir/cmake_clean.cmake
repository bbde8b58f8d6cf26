file(REMOVE_RECURSE
  "CMakeFiles/media_store_tests_autogen"
  "media_store_tests_autogen/mocs_compilation.cpp"
)

# Per-language clean rules from dependency scanning.
foreach(lang )
  include(CMakeFiles/media_store_tests_autogen.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
