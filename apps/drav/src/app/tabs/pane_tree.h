#pragma once
// A tab's binary tree of panes and the operations every tab and pane action rests on.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "pane/pane.h"

namespace drav::app {

using pane::Pane;

enum class SplitAxis : std::uint8_t {
  Horizontal,  // first left, second right
  Vertical,    // first on top, second below
};

struct PaneTree;

struct PaneSplit {
  SplitAxis axis = SplitAxis::Horizontal;
  std::unique_ptr<PaneTree> first;
  std::unique_ptr<PaneTree> second;
  float ratio = 0.5f;
};

struct PaneTree {
  std::variant<Pane, PaneSplit> node;

  PaneTree() = default;
  explicit PaneTree(Pane p) : node(std::move(p)) {}
  explicit PaneTree(PaneSplit s) : node(std::move(s)) {}

  bool is_leaf() const { return std::holds_alternative<Pane>(node); }
  Pane* leaf() { return std::get_if<Pane>(&node); }
  const Pane* leaf() const { return std::get_if<Pane>(&node); }
  PaneSplit* split() { return std::get_if<PaneSplit>(&node); }
  const PaneSplit* split() const { return std::get_if<PaneSplit>(&node); }
};

PaneTree make_split(SplitAxis axis, PaneTree first, PaneTree second, float ratio = 0.5f);

struct Tab {
  PaneTree root;
  std::optional<std::string> title;
  std::uint64_t focused = 0;
  std::optional<std::uint32_t> color;  // RGBA, red in the low byte (ImGui's IM_COL32 order)
  bool hidden = false;
};

Tab make_tab(Pane pane);

Pane* find_pane(PaneTree& tree, std::uint64_t id);
const Pane* find_pane(const PaneTree& tree, std::uint64_t id);
std::uint64_t pane_count(const PaneTree& tree);
bool pane_tree_contains(const PaneTree& tree, std::uint64_t id);
bool split_pane_in_tree(PaneTree& tree, std::uint64_t id, bool down, std::uint64_t new_id);
bool remove_pane_from_tree(PaneTree& tree, std::uint64_t id);
Pane& first_leaf(PaneTree& tree);
const Pane& first_leaf(const PaneTree& tree);

// Every pane, depth first, first before second.
template <class Tree, class F>
void for_each_pane(Tree& tree, F&& f) {
  if (auto* p = tree.leaf()) {
    f(*p);
    return;
  }
  auto* s = tree.split();
  for_each_pane(*s->first, f);
  for_each_pane(*s->second, f);
}

}  // namespace drav::app
