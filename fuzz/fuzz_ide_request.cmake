set(FUZZ_LIBS drav_app drav_agent drav_agent_ui)
