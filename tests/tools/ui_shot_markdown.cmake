# The agent Markdown scene joins ui-shot (it needs the application's libraries).
target_sources(ui-shot PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui_shot_markdown.cpp)
target_link_libraries(ui-shot PRIVATE drav_app)
