# The custom amount's parser lives with the Billing page.
set(FUZZ_LIBS drav_app)
