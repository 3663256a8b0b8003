set(FUZZ_LIBS drav_ui)
