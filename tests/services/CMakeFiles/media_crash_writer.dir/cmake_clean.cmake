file(REMOVE_RECURSE
  "../../bin/media_crash_writer"
  "../../bin/media_crash_writer.pdb"
  "CMakeFiles/media_crash_writer_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/media_crash_writer_autogen.dir/ParseCache.txt"
  "media_crash_writer_autogen"
  "CMakeFiles/media_crash_writer.dir/cmake_pch.hxx.gch"
  "CMakeFiles/media_crash_writer.dir/cmake_pch.hxx.gch.d"
  "CMakeFiles/media_crash_writer.dir/media_crash_writer.cpp.o"
  "CMakeFiles/media_crash_writer.dir/media_crash_writer.cpp.o.d"
  "CMakeFiles/media_crash_writer.dir/media_crash_writer_autogen/mocs_compilation.cpp.o"
  "CMakeFiles/media_crash_writer.dir/media_crash_writer_autogen/mocs_compilation.cpp.o.d"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/media_crash_writer.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
