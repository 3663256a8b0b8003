# The Billing and Usage and Team page scenes join ui-shot.
target_sources(ui-shot PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui_shot_billing.cpp)
