# The text cuts live in the application library.
set(FUZZ_LIBS drav_app)
