# Empty custom commands generated dependencies file for vault_crash_child_autogen.
# This may be replaced when dependencies are built.
