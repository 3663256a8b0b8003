// Splitting 64 KB skill and prompt files into front matter and body, beside yaml-cpp's
// YAML::Load of the same blocks in the same run. Four shapes of file: many keys, a long list
// of input maps, block scalars, and a short block before a long body. Prints the figures and
// the goals.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "median_time.h"
#include "library/frontmatter.h"
#include "target_line.h"

namespace {

constexpr std::size_t kFileSize = 64 * 1024;

// Lines from `line(i)` until the block would pass the size, then the closing fence and a body.
template <class Line>
std::string fill(std::string head, Line line, std::string_view body_line) {
  std::string t = "---\n" + std::move(head);
  for (int i = 0;; ++i) {
    std::string next = line(i);
    if (t.size() + next.size() + 64 > kFileSize) break;
    t += next;
  }
  t += "---\n";
  while (t.size() + body_line.size() <= kFileSize) t += body_line;
  return t;
}

std::vector<std::pair<const char*, std::string>> files() {
  std::vector<std::pair<const char*, std::string>> out;
  out.emplace_back("many keys", fill("name: wide\ndescription: A skill with many settings\n", [](int i) {
    const std::string n = std::to_string(i);
    return i % 3 == 0 ? "key" + n + ": a plain value of some words " + n + " # a note\n"
           : i % 3 == 1 ? "quoted" + n + ": \"a quoted value with \\t a tab, " + n + "\"\n"
                        : "list" + n + ": [one, 'two, three', four" + n + "]\n";
  }, "body\n"));
  out.emplace_back("input maps", fill("name: fill-in\ntitle: Many inputs\ninputs:\n", [](int i) {
    const std::string n = std::to_string(i);
    return "  - name: input" + n + "\n    description: what input " + n + " is for\n    default: 'value " + n + "'\n";
  }, "body {{input0}}\n"));
  out.emplace_back("block scalars", fill("name: blocks\n", [](int i) {
    const std::string n = std::to_string(i);
    std::string s = (i % 2 ? "literal" : "folded") + n + (i % 2 ? ": |\n" : ": >-\n");
    for (int k = 0; k < 6; ++k) s += "  line " + std::to_string(k) + " of block " + n + (k == 3 ? "\n\n" : "\n");
    return s;
  }, "body\n"));
  out.emplace_back("short block, long body", fill("name: verify\ndescription: Prove a change works\n",
    [](int i) { return i < 4 ? "key" + std::to_string(i) + ": value\n" : std::string(kFileSize, 'x'); },
    "Run the tests, open the page on localhost and say what could not be checked.\n"));
  return out;
}

// The text between the fences, as a reader built on a YAML library would pass it on.
std::string_view block_of(std::string_view text) {
  const std::size_t start = text.find('\n') + 1;
  return text.substr(start, text.find("\n---\n", start) + 1 - start);
}

}  // namespace

int main() {
  using drav::bench::report_target;
  const auto set = files();
  std::size_t sink = 0;
  double ours_total = 0, yaml_total = 0, bytes = 0, slowest = 1e18;
  bool faster = true;
  std::string figures;
  for (const auto& [shape, text] : set) {
    // The same reading: both must see the file's keys.
    const auto split = drav::library::split_front_matter(text);
    const YAML::Node node = YAML::Load(std::string(block_of(text)));
    if (!split.has_front_matter || !node.IsMap() || split.front_matter.size() != node.size()) {
      std::printf("%s: the two readers disagree (%zu keys beside %zu)\n", shape, split.front_matter.size(),
                  std::size_t(node.size()));
      return 1;
    }
    constexpr int kRepeat = 20;
    const double ours = drav::bench::median_ms([&] {
      for (int i = 0; i < kRepeat; ++i) sink += drav::library::split_front_matter(text).front_matter.size();
    }, 15) / kRepeat;
    const double yaml = drav::bench::median_ms([&] {
      for (int i = 0; i < kRepeat; ++i) sink += YAML::Load(std::string(block_of(text))).size();
    }, 15) / kRepeat;
    const double mb = double(text.size()) / 1e6;
    std::printf("%-24s %6zu bytes, %5zu keys: split_front_matter %.3f ms (%.0f MB/s); yaml-cpp %.3f ms (%.0f MB/s)\n",
                shape, text.size(), split.front_matter.size(), ours, mb / (ours / 1e3), yaml, mb / (yaml / 1e3));
    ours_total += ours;
    yaml_total += yaml;
    bytes += double(text.size());
    faster &= ours < yaml;
    slowest = std::min(slowest, mb / (ours / 1e3));
    char f[96];
    std::snprintf(f, sizeof f, "%s%s %.0f beside %.0f MB/s", figures.empty() ? "" : "; ", shape, mb / (ours / 1e3),
                  mb / (yaml / 1e3));
    figures += f;
  }
  char f[160];
  std::snprintf(f, sizeof f, "slowest shape %.0f MB/s; %.0f MB/s over the four shapes beside yaml-cpp %.0f MB/s", slowest,
                bytes / 1e6 / (ours_total / 1e3), bytes / 1e6 / (yaml_total / 1e3));
  bool met = report_target("64 KB front matter split >= 50 MB/s on every shape", slowest >= 50, f);
  met &= report_target("front matter split faster than yaml-cpp on every shape", faster, figures);
  return met && sink ? 0 : 1;
}
