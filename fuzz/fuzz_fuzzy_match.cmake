# fuzzy_match lives in the window library.
set(FUZZ_LIBS drav_window)
