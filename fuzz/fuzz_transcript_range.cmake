# The range rule is compiled on its own so the fuzzer instruments it alone.
set(FUZZ_LIBS drav_app)
