# Link rewriting lives in the application library.
set(FUZZ_LIBS drav_app)
