add_executable(settings_tool ${CMAKE_CURRENT_LIST_DIR}/settings_tool.cpp)
target_link_libraries(settings_tool PRIVATE drav_app)
drav_strict(settings_tool)
set_target_properties(settings_tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)

# The defaults written into a fresh home are byte for byte the golden file.
add_test(NAME SettingsStoreTool.WriteDefaultsMatchesGolden
  COMMAND sh -c "T=$(mktemp -d) && env -u APPDATA -u XDG_DATA_HOME HOME=$T '$<TARGET_FILE:settings_tool>' write-defaults && cmp $T/.drav/settings.json '${CMAKE_SOURCE_DIR}/tests/fixtures/settings/default.json'; r=$?; rm -rf $T; exit $r")
