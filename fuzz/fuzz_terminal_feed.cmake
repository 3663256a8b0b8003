set(FUZZ_LIBS drav_shell)
