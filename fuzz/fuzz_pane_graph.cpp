// Random PaneNode graphs (cycles, shared children, ghost ids, deep chains) through the layout
// builder; a built layout must keep the node, depth, split-size and single-focus limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/tabs/tab_layout.h"

namespace {

using namespace drav::app;

struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

struct Check {
  std::size_t nodes = 0;
  std::size_t focused = 0;
  void walk(const LayoutNode& node, std::size_t depth) {
    ++nodes;
    if (const auto* split = std::get_if<LayoutSplit>(&node.node)) {
      if (split->children.size() < 2 || depth >= kMaxSplitDepth) std::abort();
      for (const auto& c : split->children) walk(c, depth + 1);
    } else if (std::get<LayoutPane>(node.node).focused) {
      ++focused;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  TabConfig config;
  config.name = "fuzz";
  const std::size_t count = in.next() % 48;
  static const char* kTexts[] = {"", " ", "make", "cd {{v}}", "echo '{{v}}'", "\"{{v}}\"", "~/{{v}}", "~", "/abs"};
  for (std::size_t i = 0; i < count; ++i) {
    PaneNode n;
    n.id = "n" + std::to_string(in.next() % (count + 2));  // duplicates and ghosts
    const std::uint8_t flags = in.next();
    if (flags & 1) n.split = flags & 2 ? SplitDirection::Vertical : SplitDirection::Horizontal;
    if (flags & 4) {
      std::vector<std::string> children;
      const std::size_t k = in.next() % 6;
      for (std::size_t j = 0; j < k; ++j) children.push_back("n" + std::to_string(in.next() % (count + 2)));
      n.children = std::move(children);
    }
    if (flags & 8) n.is_focused = (flags & 16) != 0;
    if (flags & 32) n.directory = kTexts[in.next() % 9];
    if (flags & 64) n.commands = std::vector<std::string>{kTexts[in.next() % 9], kTexts[in.next() % 9]};
    if (flags & 128) n.type = static_cast<PaneType>(in.next() % 3);
    config.panes.push_back(std::move(n));
  }
  ParamValues values{{"v", "x y'$(z)\"`q`"}};
  auto layout = layout_from_tab_config(config, "/base", values);
  if (layout) {
    Check c;
    c.walk(layout->root, 0);
    if (c.nodes > kMaxLayoutNodes || c.focused > 1) std::abort();
  } else if (config.panes.empty() != (layout.error() == LayoutError::NoPanes)) {
    std::abort();
  }
  return 0;
}
