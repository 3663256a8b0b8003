/*
 * Builds the panes, command blocks and tabs that the sidebar tests start from. The pane helpers
 * return values, panes_of gathers them into a vector, and tab_of joins that vector into one split
 * tree.
 */
#pragma once
// Panes, agent sessions and tabs for the side panel tests.
#include <optional>
#include <string>

#include "app/app.h"
#include "drav/shell/block.h"

namespace drav::app::testing {

inline Pane pane_with(std::uint64_t id, std::optional<std::string> name = std::nullopt) {
  Pane p = pane::new_pane(id);
  p.name = std::move(name);
  return p;
}

inline Pane agent_pane(std::uint64_t id, std::optional<std::string> title = std::string("Fix the parser")) {
  Pane p = pane_with(id);
  p.agent = agent::AgentSession::make(p.cwd, std::nullopt, id);
  p.agent->conversation_title = std::move(title);
  return p;
}

inline shell::CommandBlock block(std::uint64_t id, std::string command, shell::BlockState state) {
  shell::CommandBlock b;
  b.id = id;
  b.command = std::move(command);
  b.state = state;
  return b;
}

// Moves out of every argument, even a named pane, where a braced vector would copy.
template <class... Ps>
std::vector<Pane> panes_of(Ps&&... ps) {
  std::vector<Pane> v;
  (v.push_back(std::move(ps)), ...);
  return v;
}

// A tab holding the panes split right one after another, focused on the first.
inline Tab tab_of(std::vector<Pane> panes) {
  // Read before the pane is moved away; the list must hold at least one pane.
  const std::uint64_t first = panes.front().id;
  Tab t = make_tab(std::move(panes.front()));
  PaneTree* last = &t.root;
  for (std::size_t i = 1; i < panes.size(); ++i) {
    // The old leaf becomes the first child and last steps to the second, so a, b, c gives a | (b |
    // c).
    PaneTree left = std::move(*last);
    *last = make_split(SplitAxis::Horizontal, std::move(left), PaneTree(std::move(panes[i])));
    last = last->split()->second.get();
  }
  t.focused = first;
  return t;
}

}  // namespace drav::app::testing
