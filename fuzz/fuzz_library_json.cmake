set(FUZZ_LIBS drav_app)
