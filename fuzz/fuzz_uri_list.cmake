set(FUZZ_LIBS drav_platform)
