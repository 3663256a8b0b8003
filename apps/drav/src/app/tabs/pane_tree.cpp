/*
 * Searches and edits a tab's binary tree in place, where a node is either one pane or a split
 * owning two subtrees. Splitting turns a leaf into a split, and removal puts the surviving child
 * in the split's place, so each split keeps two children. Both edits move panes between nodes, so
 * look a pane up again by id afterwards instead of keeping a pointer to it.
 */
#include "app/tabs/pane_tree.h"


namespace drav::app {

PaneTree make_split(SplitAxis axis, PaneTree first, PaneTree second, float ratio) {
  PaneSplit s;
  s.axis = axis;
  s.first = std::make_unique<PaneTree>(std::move(first));
  s.second = std::make_unique<PaneTree>(std::move(second));
  s.ratio = ratio;
  return PaneTree(std::move(s));
}

Tab make_tab(Pane pane) {
  Tab t;
  // The id has to be read before the next line moves the pane away.
  t.focused = pane.id;
  t.root = PaneTree(std::move(pane));
  return t;
}

Pane* find_pane(PaneTree& tree, std::uint64_t id) {
  if (auto* p = tree.leaf()) return p->id == id ? p : nullptr;
  auto* s = tree.split();
  if (auto* p = find_pane(*s->first, id)) return p;
  return find_pane(*s->second, id);
}

const Pane* find_pane(const PaneTree& tree, std::uint64_t id) {
  return find_pane(const_cast<PaneTree&>(tree), id);
}

std::uint64_t pane_count(const PaneTree& tree) {
  if (tree.is_leaf()) return 1;
  auto* s = tree.split();
  return pane_count(*s->first) + pane_count(*s->second);
}

bool pane_tree_contains(const PaneTree& tree, std::uint64_t id) { return find_pane(tree, id) != nullptr; }

// The first subtree is tried before the second, and the search stops at the leaf that was split.
// An unknown id changes nothing and returns false.
bool split_pane_in_tree(PaneTree& tree, std::uint64_t id, bool down, std::uint64_t new_id) {
  if (auto* s = tree.split())
    return split_pane_in_tree(*s->first, id, down, new_id) ||
           split_pane_in_tree(*s->second, id, down, new_id);
  auto* old = tree.leaf();
  if (old->id != id) return false;
  Pane fresh = pane::new_pane(new_id);
  fresh.cwd = old->cwd;
  fresh.context_refresh_requested = true;
  // old points into tree, so the pane must leave before the assignment below destroys that leaf.
  Pane kept = std::move(*old);
  tree = make_split(down ? SplitAxis::Vertical : SplitAxis::Horizontal, PaneTree(std::move(kept)),
                    PaneTree(std::move(fresh)));
  return true;
}

// A pane is removed through the split above it. A lone root pane has none, so the call returns
// false and leaves it in place.
bool remove_pane_from_tree(PaneTree& tree, std::uint64_t id) {
  auto* s = tree.split();
  if (!s) return false;
  auto lift = [&](std::unique_ptr<PaneTree> keep) {
    // Move the survivor out before the node that owns it is overwritten.
    PaneTree survivor = std::move(*keep);
    tree = std::move(survivor);
  };
  if (auto* p = s->first->leaf(); p && p->id == id) {
    lift(std::move(s->second));
    return true;
  }
  if (auto* p = s->second->leaf(); p && p->id == id) {
    lift(std::move(s->first));
    return true;
  }
  return remove_pane_from_tree(*s->first, id) || remove_pane_from_tree(*s->second, id);
}

Pane& first_leaf(PaneTree& tree) {
  PaneTree* t = &tree;
  while (auto* s = t->split()) t = s->first.get();
  return *t->leaf();
}

const Pane& first_leaf(const PaneTree& tree) { return first_leaf(const_cast<PaneTree&>(tree)); }

}  // namespace drav::app
