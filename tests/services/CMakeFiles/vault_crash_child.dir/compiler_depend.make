# Empty compiler generated dependencies file for vault_crash_child.
# This may be replaced when dependencies are built.
