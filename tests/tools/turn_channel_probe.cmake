# turn-channel-probe: opens a turn channel against a (fake) relay and reports the traffic.
add_executable(turn_channel_probe ${CMAKE_CURRENT_LIST_DIR}/turn_channel_probe.cpp)
target_link_libraries(turn_channel_probe PRIVATE drav_app)
drav_strict(turn_channel_probe)
set_target_properties(turn_channel_probe PROPERTIES OUTPUT_NAME turn-channel-probe RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
