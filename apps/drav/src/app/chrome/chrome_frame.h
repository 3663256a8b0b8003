#pragma once
// The frame's steps for the window chrome: the title bar with its edges and actions.
#include <vector>

#include "app/app.h"
#include "app/window/frame_loop.h"
#include "app/chrome/title_bar.h"

namespace drav::app {

// The bar's facts from the App.
TitleBarFacts title_bar_facts(const App& app);
// Carries out the bar's actions in order.
void apply_title_bar_actions(App& app, FrameEnv& env, const std::vector<TitleBarAction>& actions);
// Draws the bar and the edge strips, then carries out what was clicked.
void title_bar_step(App& app, FrameEnv& env);

}  // namespace drav::app
