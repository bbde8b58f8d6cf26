file(REMOVE_RECURSE
  "CMakeFiles/vault_crash_child_autogen"
  "vault_crash_child_autogen/mocs_compilation.cpp"
)

# Per-language clean rules from dependency scanning.
foreach(lang )
  include(CMakeFiles/vault_crash_child_autogen.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
