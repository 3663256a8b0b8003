# Parse plus layout needs the application library.
set(FUZZ_LIBS drav_app)
