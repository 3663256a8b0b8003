// Tab config tool: `load` lists the configs of the user's folder (seeding and upgrading it as
// the window does), `parse FILE` prints a file's reader verdict, `layout FILE` its layout.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/tabs/tab_config.h"
#include "app/tabs/tab_config_folder.h"
#include "app/tabs/tab_layout.h"

namespace {

// Status 2 means the command line was wrong; main returns 1 when the file does not parse or lay
// out, so a caller can tell the two apart.
int usage() {
  std::cerr << "usage: tabconfig load | parse FILE | layout FILE\n";
  return 2;
}

// A file that cannot be opened reads as an empty string, so the parser gives the verdict on it.
std::string read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// Walks the tree parents first and indents by two spaces a level, so a pane at depth 2 starts
// after four spaces.
void print_layout(const drav::app::LayoutNode& n, int depth) {
  std::string pad(std::size_t(depth) * 2, ' ');
  if (auto* p = std::get_if<drav::app::LayoutPane>(&n.node)) {
    std::cout << pad << "pane " << int(p->kind) << " " << p->folder << (p->focused ? " focused" : "")
              << (p->command ? " $ " + *p->command : "") << "\n";
    return;
  }
  // A node that is not a pane has to be a split here; std::get throws on anything else.
  const auto& s = std::get<drav::app::LayoutSplit>(n.node);
  std::cout << pad << (s.horizontal ? "horizontal" : "vertical") << "\n";
  for (const auto& c : s.children) print_layout(c, depth + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if (cmd == "load") {
    auto loaded = drav::app::load_tab_configs();
    for (const auto& c : loaded.configs) std::cout << c.name << "\n";
    // Configs that fail go to stderr and leave the status at 0, so a caller must read stderr to
    // notice them.
    for (const auto& e : loaded.errors) std::cerr << e.file_name << ": " << e.message << "\n";
    return 0;
  }
  if (argc < 3) return usage();
  // The file is parsed before the command's name is checked: an unknown command with a bad file
  // prints the parser's message and returns 1, not the usage.
  auto config = drav::app::parse_tab_config(read(argv[2]));
  if (!config) {
    std::cout << config.error().message;
    return 1;
  }
  if (cmd == "parse") {
    std::cout << "OK\n";
    return 0;
  }
  if (cmd == "layout") {
    auto layout = drav::app::layout_from_tab_config(*config, "/base", {});
    if (!layout) {
      std::cout << drav::app::layout_error_text(layout.error()) << "\n";
      return 1;
    }
    print_layout(layout->root, 0);
    return 0;
  }
  return usage();
}
