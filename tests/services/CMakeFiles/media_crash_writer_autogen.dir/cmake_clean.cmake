file(REMOVE_RECURSE
  "CMakeFiles/media_crash_writer_autogen"
  "media_crash_writer_autogen/mocs_compilation.cpp"
)

# Per-language clean rules from dependency scanning.
foreach(lang )
  include(CMakeFiles/media_crash_writer_autogen.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
