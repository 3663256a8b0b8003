# The team record, its texts and the join token live in the relay client.
set(FUZZ_LIBS drav_app)
