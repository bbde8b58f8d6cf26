file(REMOVE_RECURSE
  "CMakeFiles/services_facade_tests_autogen"
  "services_facade_tests_autogen/mocs_compilation.cpp"
)

# Per-language clean rules from dependency scanning.
foreach(lang )
  include(CMakeFiles/services_facade_tests_autogen.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
