file(REMOVE_RECURSE
  "CMakeFiles/crash_writer_autogen"
  "crash_writer_autogen/mocs_compilation.cpp"
)

# Per-language clean rules from dependency scanning.
foreach(lang )
  include(CMakeFiles/crash_writer_autogen.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
