file(REMOVE_RECURSE
  "../../bin/crash_writer"
  "../../bin/crash_writer.pdb"
  "CMakeFiles/crash_writer_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/crash_writer_autogen.dir/ParseCache.txt"
  "crash_writer_autogen"
  "CMakeFiles/crash_writer.dir/cmake_pch.hxx.gch"
  "CMakeFiles/crash_writer.dir/cmake_pch.hxx.gch.d"
  "CMakeFiles/crash_writer.dir/crash_writer.cpp.o"
  "CMakeFiles/crash_writer.dir/crash_writer.cpp.o.d"
  "CMakeFiles/crash_writer.dir/crash_writer_autogen/mocs_compilation.cpp.o"
  "CMakeFiles/crash_writer.dir/crash_writer_autogen/mocs_compilation.cpp.o.d"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/crash_writer.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
