// Every quoted include under apps/ and libs/ against the layers' table: a folder may include
// only itself and the folders listed for it, so the tree reads from the bottom up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "support/test_dirs.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = DRAV_SOURCE_DIR;

// Components of the application, by path prefix under apps/drav/src (longest prefix wins).
// The start-up facts that every layer reads are apart from the program's run routine.
const std::vector<std::pair<std::string, std::string>> kAppComponents = {
    {"version.h", "version"},
    {"settings/", "settings"},
    {"logsink/", "logsink"},
    {"feature_info/", "feature_info"},
    {"startup/lib.", "startup-run"},
    {"startup/main.", "startup-run"},
    {"startup/", "startup"},
    {"agent/", "agent"},
    {"drive/", "drive"},
    {"voice/", "voice"},
    {"block_view/", "block_view"},
    {"pane/", "pane"},
    {"palette/palette_state.h", "palette-state"},
    {"palette/", "palette"},
    {"app/", "app"},
};

// What each component may include besides itself and the libraries.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"version", {}},
    {"startup", {"version", "settings", "logsink"}},
    {"settings", {"version", "startup"}},
    {"logsink", {"version", "settings", "startup"}},
    {"feature_info", {}},
    {"agent", {"version", "settings", "logsink", "feature_info", "startup"}},
    {"drive", {"version", "settings", "logsink", "feature_info", "startup"}},
    {"voice", {"version", "settings", "logsink", "feature_info", "startup", "agent"}},
    {"block_view", {"version", "settings", "logsink", "feature_info", "startup", "agent", "drive"}},
    {"pane", {"version", "settings", "logsink", "feature_info", "startup", "agent", "drive", "voice", "block_view"}},
    {"palette-state", {"version", "settings", "logsink", "feature_info", "startup", "agent", "drive", "voice", "block_view", "pane"}},
    {"app", {"version", "settings", "logsink", "feature_info", "startup", "agent", "drive", "voice", "block_view", "pane",
             "palette-state", "startup-run"}},
    {"palette", {"version", "settings", "logsink", "feature_info", "startup", "agent", "drive", "voice", "block_view", "pane",
                 "palette-state", "app"}},
    {"startup-run", {"version", "settings", "logsink", "feature_info", "startup", "agent", "drive", "voice", "block_view", "pane",
                     "app"}},
};

// The libraries, lowest first; a library may include only those before it in its own list.
const std::map<std::string, std::set<std::string>> kLibAllowed = {
    {"core", {}},
    {"platform", {"core"}},
    {"shell", {"core", "platform"}},
    {"update", {"core", "platform"}},
    {"ui", {"core", "platform"}},
};

std::string app_component(const std::string& rel) {
  std::string best;
  std::size_t best_len = 0;
  for (const auto& [prefix, name] : kAppComponents) {
    if (rel.starts_with(prefix) && prefix.size() > best_len) {
      best = name;
      best_len = prefix.size();
    }
  }
  return best;
}

std::vector<std::string> quoted_includes(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, 8, "#include") != 0) continue;
    const std::size_t open = line.find('"', i);
    if (open == std::string::npos) continue;
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string::npos) continue;
    out.push_back(line.substr(open + 1, close - open - 1));
  }
  return out;
}

bool is_source(const fs::path& p) { return p.extension() == ".cpp" || p.extension() == ".h"; }

std::vector<fs::path> sources_under(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && is_source(e.path())) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Names every include of `src` (a file under apps/drav/src) that the table does not allow.
std::vector<std::string> app_violations(const fs::path& src_root) {
  std::vector<std::string> bad;
  for (const fs::path& file : sources_under(src_root)) {
    const std::string rel = fs::relative(file, src_root).generic_string();
    const std::string from = app_component(rel);
    if (from.empty()) {
      bad.push_back(rel + ": in no layer");
      continue;
    }
    for (const std::string& inc : quoted_includes(file)) {
      if (inc.starts_with("drav/")) continue;  // a library's public header
      const std::string to = app_component(inc);
      if (to.empty() || !fs::exists(src_root / inc)) {
        bad.push_back(rel + " -> " + inc + ": not a file of the application");
        continue;
      }
      if (to == from || kAllowed.at(from).contains(to)) continue;
      bad.push_back(rel + " -> " + inc + " (" + from + " -> " + to + ")");
    }
  }
  return bad;
}

std::string joined(const std::vector<std::string>& lines) {
  std::ostringstream out;
  for (const auto& l : lines) out << "  " << l << "\n";
  return out.str();
}

TEST(Layering, NoUpwardIncludes) {
  EXPECT_EQ(joined(app_violations(kRoot / "apps/drav/src")), "");

  std::vector<std::string> bad;
  for (const auto& [lib, allowed] : kLibAllowed) {
    const fs::path dir = kRoot / "libs" / (lib == "core" || lib == "platform" ? lib : "drav-" + lib);
    if (!fs::exists(dir)) continue;
    for (const fs::path& file : sources_under(dir)) {
      for (const std::string& inc : quoted_includes(file)) {
        if (!inc.starts_with("drav/")) continue;  // the library's own private headers
        const std::string to = inc.substr(5, inc.find('/', 5) - 5);
        if (to == lib || allowed.contains(to)) continue;
        bad.push_back(fs::relative(file, kRoot).generic_string() + " -> " + inc);
      }
    }
  }
  EXPECT_EQ(joined(bad), "");
}

TEST(Layering, TheTableCatchesAnUpwardInclude) {
  const fs::path tmp = fs::temp_directory_path() / ("layering-" + std::to_string(::getpid()));
  fs::remove_all(tmp);
  fs::create_directories(tmp / "pane");
  fs::create_directories(tmp / "app");
  fs::create_directories(tmp / "settings");
  std::ofstream(tmp / "app/app.h") << "#pragma once\n";
  std::ofstream(tmp / "settings/s.h") << "#pragma once\n";
  std::ofstream(tmp / "pane/pane.cpp") << "#include \"settings/s.h\"\n#include \"app/app.h\"\n";
  EXPECT_EQ(app_violations(tmp), std::vector<std::string>{"pane/pane.cpp -> app/app.h (pane -> app)"});
  fs::remove_all(tmp);
}

// Units are a .cpp and its .h; an include cycle among units of two top-level folders ties the
// folders into one.
TEST(Layering, NoIncludeCycleSpansTwoFolders) {
  const fs::path src = kRoot / "apps/drav/src";
  std::map<std::string, std::set<std::string>> graph;
  auto unit = [](std::string rel) { return rel.substr(0, rel.rfind('.')); };
  for (const fs::path& file : sources_under(src)) {
    const std::string u = unit(fs::relative(file, src).generic_string());
    auto& edges = graph[u];
    for (const std::string& inc : quoted_includes(file))
      if (fs::exists(src / inc) && unit(inc) != u) edges.insert(unit(inc));
  }
  // Tarjan's strongly connected components.
  std::map<std::string, int> index, low;
  std::set<std::string> on_stack;
  std::vector<std::string> stack;
  std::vector<std::string> bad;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    on_stack.insert(v);
    for (const std::string& w : graph[v]) {
      if (!index.contains(w)) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (on_stack.contains(w)) {
        low[v] = std::min(low[v], index[w]);
      }
    }
    if (low[v] != index[v]) return;
    std::vector<std::string> comp;
    std::set<std::string> folders;
    for (;;) {
      std::string w = stack.back();
      stack.pop_back();
      on_stack.erase(w);
      folders.insert(w.substr(0, w.find('/')));
      comp.push_back(std::move(w));
      if (comp.back() == v) break;
    }
    if (folders.size() > 1) {
      std::sort(comp.begin(), comp.end());
      std::string line;
      for (const auto& c : comp) line += c + " ";
      bad.push_back(line);
    }
  };
  std::vector<std::string> units;
  for (const auto& [u, _] : graph) units.push_back(u);
  for (const auto& u : units)
    if (!index.contains(u)) visit(u);
  EXPECT_EQ(joined(bad), "");
}

// tests/app/<folder> holds the tests of apps/drav/src/app/<folder>: every folder of one is a
// folder of the other.
TEST(Layering, AppTestsMirrorTheFeatureFolders) {
  std::set<std::string> features, tested;
  for (const auto& e : fs::directory_iterator(kRoot / "apps/drav/src/app"))
    if (e.is_directory()) features.insert(e.path().filename().string());
  const std::set<std::string> others = {"agent", "block_view", "logsink", "palette", "settings", "startup", "voice"};
  for (const auto& e : fs::directory_iterator(kRoot / "tests/app"))
    if (e.is_directory() && !others.contains(e.path().filename().string()))
      tested.insert(e.path().filename().string());
  EXPECT_EQ(tested, features);
}

}  // namespace
