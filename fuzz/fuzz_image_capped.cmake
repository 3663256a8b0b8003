# The capped decoder lives in the core library.
set(FUZZ_LIBS drav_core)
