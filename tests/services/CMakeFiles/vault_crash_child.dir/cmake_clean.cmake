file(REMOVE_RECURSE
  "../../bin/vault_crash_child"
  "../../bin/vault_crash_child.pdb"
  "CMakeFiles/vault_crash_child_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/vault_crash_child_autogen.dir/ParseCache.txt"
  "vault_crash_child_autogen"
  "CMakeFiles/vault_crash_child.dir/cmake_pch.hxx.gch"
  "CMakeFiles/vault_crash_child.dir/cmake_pch.hxx.gch.d"
  "CMakeFiles/vault_crash_child.dir/vault_crash_child.cpp.o"
  "CMakeFiles/vault_crash_child.dir/vault_crash_child.cpp.o.d"
  "CMakeFiles/vault_crash_child.dir/vault_crash_child_autogen/mocs_compilation.cpp.o"
  "CMakeFiles/vault_crash_child.dir/vault_crash_child_autogen/mocs_compilation.cpp.o.d"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/vault_crash_child.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
