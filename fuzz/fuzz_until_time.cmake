# Its routine lives with the export and hand-off windows.
set(FUZZ_LIBS drav_app)
