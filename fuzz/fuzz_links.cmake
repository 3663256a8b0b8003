# Link scanning and line layout live in the application library.
set(FUZZ_LIBS drav_app)
