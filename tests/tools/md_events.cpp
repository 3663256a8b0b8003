// Prints the Markdown view's event list for FILE in cmark-gfm's XML form:
//   md-events [--no-footnotes] FILE
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

#include "agent/ui/markdown_view/md_events.h"

int main(int argc, char** argv) {
  drav::agent::MdParseOptions options;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    // Only the exact flag is recognised, on either side of the path. Any other argument becomes
    // the file, and a later one replaces an earlier one, so "a.md b.md" reads b.md.
    if (std::string_view(argv[i]) == "--no-footnotes") options.footnotes = false;
    else file = argv[i];
  }
  if (!file) {
    std::fprintf(stderr, "usage: %s [--no-footnotes] FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file);
    return 2;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string xml = drav::agent::markdown_events_xml(drav::agent::parse_markdown_events(ss.str(), options));
  // Written by length, so a zero byte in the text would not cut the output short.
  std::fwrite(xml.data(), 1, xml.size(), stdout);
  return 0;
}
