# The mirror's records live in the agent library.
set(FUZZ_LIBS drav_app)
