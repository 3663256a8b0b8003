# fuzzy_match lives in the window library; drav_app carries its include paths.
set(FUZZ_LIBS drav_app)
