set(FUZZ_LIBS drav_typeset)
