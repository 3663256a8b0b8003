#pragma once
// Small routines of the agent pane, the composer and the palette: finding a model choice,
// title-casing and the point lists of two round shapes.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent/state/edge_hold.h"
#include "agent/state/team_agent_profile.h"
#include "drav/ui/painter.h"

namespace drav::agent {

// The first choice whose model id is the id (a menu entry's is its choice's).
template <class Choice>
const Choice* find_choice_by_model_id(std::span<const Choice> choices, std::string_view model_id) {
  auto it = std::find_if(choices.begin(), choices.end(), [&](const Choice& c) {
    if constexpr (requires { c.choice.model_id(); }) return c.choice.model_id() == model_id;
    else if constexpr (requires { c.model_id(); }) return c.model_id() == model_id;
    else return c.model_id == model_id;
  });
  return it == choices.end() ? nullptr : &*it;
}

// The words (split at white space), each with its first character upper-cased and the rest
// lower-cased.
std::vector<std::string> title_case_words(std::string_view text);

// Points i = first..last at fraction × i / n of a turn on a 5.5 circle, from the top clockwise.
std::vector<ui::Vec2> ring_arc_points(ui::Vec2 centre, float fraction, int n, int first, int last);
// Points i = first..last of the 2.4 × 5.5 ellipse, a = i / 16 of a turn, written into `out`
// from its start (as many as fit); gives the part filled.
std::span<ui::Vec2> ellipse_points(ui::Vec2 centre, int first, int last, std::span<ui::Vec2> out);


}  // namespace drav::agent
