# The Markdown segments and view live in the application library.
set(FUZZ_LIBS drav_app)
