// Every include of our own files under apps/ and libs/, quoted or in angle brackets, against the
// layers' table: a folder may include only itself and the folders listed for it, so the tree
// reads from the bottom up. Inside a layer, the agent's folders include one another one way only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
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
    {"agent/ui/", "agent-ui"},
    {"agent/ui_menu/", "agent-ui"},
    {"agent/", "agent"},
    {"library/", "library"},
    {"live_preview/", "live_preview"},
    {"chips/", "prompt-helpers"},
    {"history/", "prompt-helpers"},
    {"slash/", "prompt-helpers"},
    {"voice/", "voice"},
    {"block_view/", "block_view"},
    {"pane/", "pane"},
    {"palette/palette_state.h", "palette-state"},
    {"palette/", "palette"},
    {"app/", "app"},
    {"pr_review/", "pr_review"},
    {"review/", "review"},
    {"lsp/", "lsp"},
    {"tools/", "tools"},
    {"cli/", "cli"},
    {"repos/", "repos"},
};

// What each component may include besides itself and the libraries.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"version", {}},
    {"startup", {"version", "settings", "logsink"}},
    {"settings", {"version", "startup"}},
    {"logsink", {"version", "settings", "startup"}},
    {"feature_info", {}},
    {"library", {"version", "settings", "logsink", "feature_info", "startup"}},
    {"agent", {"version", "settings", "logsink", "feature_info", "startup", "library"}},
    {"prompt-helpers", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent"}},
    {"live_preview", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent"}},
    {"agent-ui", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent", "prompt-helpers"}},
    {"voice", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent", "prompt-helpers", "agent-ui"}},
    {"block_view", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent", "prompt-helpers", "agent-ui"}},
    {"pane", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent", "prompt-helpers", "agent-ui", "voice",
              "block_view"}},
    {"palette-state", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent", "prompt-helpers", "agent-ui", "voice",
                       "block_view", "pane"}},
    {"tools", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent", "prompt-helpers", "agent-ui", "voice",
               "block_view", "pane", "palette-state", "app", "review", "lsp", "live_preview", "repos"}},
    {"app", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent", "prompt-helpers", "agent-ui", "voice",
             "block_view", "pane", "palette-state", "startup-run", "tools", "review", "lsp", "live_preview", "repos"}},
    {"palette", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent", "prompt-helpers", "agent-ui", "voice",
                 "block_view", "pane", "palette-state", "app", "tools", "review", "lsp", "repos"}},
    {"pr_review", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent"}},
    {"review", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent", "agent-ui", "pr_review", "lsp"}},
    {"lsp", {}},
    {"cli", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent", "prompt-helpers", "agent-ui", "voice",
             "block_view", "pane", "palette-state", "app"}},
    {"startup-run", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent", "prompt-helpers", "agent-ui", "voice",
                     "block_view", "pane", "app", "pr_review", "tools", "review", "lsp", "live_preview", "cli", "repos"}},
    {"repos", {"version", "settings", "logsink", "feature_info", "startup", "library", "agent", "prompt-helpers", "agent-ui", "voice",
               "block_view", "pane", "palette-state", "app", "review", "lsp", "live_preview", "tools"}},
};

// The static library each component is built in (apps/drav/CMakeLists.txt).
const std::map<std::string, std::string> kLayerOf = {
    {"version", "drav_settings"},     {"settings", "drav_settings"},   {"logsink", "drav_settings"},
    {"feature_info", "drav_settings"}, {"startup", "drav_settings"},   {"agent", "drav_agent"}, {"library", "drav_agent"},
    {"live_preview", "drav_agent"},
    {"prompt-helpers", "drav_agent"},
    {"agent-ui", "drav_agent_ui"},    {"voice", "drav_shell_view"},
    {"block_view", "drav_shell_view"}, {"pane", "drav_shell_view"},    {"palette-state", "drav_window"},
    {"palette", "drav_window"},       {"app", "drav_window"},          {"startup-run", "drav_window"},
    {"pr_review", "drav_window"},     {"review", "drav_window"},       {"lsp", "drav_window"},
    {"tools", "drav_window"},         {"cli", "drav_window"},          {"repos", "drav_window"},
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

// The top-level entries of the application's source folder, which an include of ours starts with.
bool names_app_file(const std::string& inc) {
  const std::string top = inc.substr(0, inc.find('/'));
  return std::any_of(kAppComponents.begin(), kAppComponents.end(),
                     [&](const auto& c) { return c.first.substr(0, c.first.find('/')) == top; });
}

// The file of ours that one line includes: a quoted include, or an angle-bracket one that names
// one of our libraries' headers or a file of the application (system headers are left out).
std::optional<std::string> own_include(const std::string& line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return std::nullopt;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return std::nullopt;
  const std::size_t open = line.find_first_of("\"<", i + 7);
  if (open == std::string::npos) return std::nullopt;
  const std::size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
  if (close == std::string::npos) return std::nullopt;
  std::string inc = line.substr(open + 1, close - open - 1);
  if (line[open] == '<' && !inc.starts_with("drav/") && !names_app_file(inc)) return std::nullopt;
  return inc;
}

std::vector<std::string> own_includes(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line))
    if (auto inc = own_include(line)) out.push_back(std::move(*inc));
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
    for (const std::string& inc : own_includes(file)) {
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
      for (const std::string& inc : own_includes(file)) {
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

// The strongly connected components of more than one node (Tarjan), each sorted.
std::vector<std::vector<std::string>> cycles_of(std::map<std::string, std::set<std::string>> graph) {
  std::map<std::string, int> index, low;
  std::set<std::string> on_stack;
  std::vector<std::string> stack;
  std::vector<std::vector<std::string>> out;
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
    for (;;) {
      std::string w = stack.back();
      stack.pop_back();
      on_stack.erase(w);
      comp.push_back(std::move(w));
      if (comp.back() == v) break;
    }
    if (comp.size() > 1) {
      std::sort(comp.begin(), comp.end());
      out.push_back(std::move(comp));
    }
  };
  std::vector<std::string> nodes;
  for (const auto& [n, _] : graph) nodes.push_back(n);
  for (const auto& n : nodes)
    if (!index.contains(n)) visit(n);
  return out;
}

std::string spaced(const std::vector<std::string>& words) {
  std::string line;
  for (const auto& w : words) line += (line.empty() ? "" : " ") + w;
  return line;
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
    for (const std::string& inc : own_includes(file))
      if (fs::exists(src / inc) && unit(inc) != u) edges.insert(unit(inc));
  }
  std::vector<std::string> bad;
  for (const auto& comp : cycles_of(graph)) {
    std::set<std::string> folders;
    for (const auto& u : comp) folders.insert(u.substr(0, u.find('/')));
    if (folders.size() > 1) bad.push_back(spaced(comp));
  }
  EXPECT_EQ(joined(bad), "");
}

// Folders of one layer that include one another, through any chain of includes between them:
// "layer: folder folder ...". The window's feature folders may use each other; the agent's
// folders may not.
struct FolderCycles {
  std::vector<std::string> agent;
  std::vector<std::string> others;
};

FolderCycles folder_cycles(const fs::path& src_root) {
  std::map<std::string, std::map<std::string, std::set<std::string>>> graphs;  // layer -> folder graph
  for (const fs::path& file : sources_under(src_root)) {
    const std::string rel = fs::relative(file, src_root).generic_string();
    const std::string from = app_component(rel);
    if (from.empty()) continue;
    const std::string layer = kLayerOf.at(from);
    const std::string folder = fs::path(rel).parent_path().generic_string();
    auto& graph = graphs[layer];
    graph[folder];
    for (const std::string& inc : own_includes(file)) {
      const std::string to = app_component(inc);
      if (to.empty() || !fs::exists(src_root / inc) || kLayerOf.at(to) != layer) continue;
      const std::string target = fs::path(inc).parent_path().generic_string();
      if (target != folder) graph[folder].insert(target);
    }
  }
  FolderCycles out;
  for (const auto& [layer, graph] : graphs) {
    for (const auto& comp : cycles_of(graph)) {
      const bool agent = std::any_of(comp.begin(), comp.end(), [](const std::string& f) {
        return f == "agent" || f.starts_with("agent/");
      });
      (agent ? out.agent : out.others).push_back(layer + ": " + spaced(comp));
    }
  }
  return out;
}

TEST(Layering, AgentFoldersIncludeOneAnotherOneWay) {
  const FolderCycles cycles = folder_cycles(kRoot / "apps/drav/src");
  if (!cycles.others.empty()) std::cout << "Folders of one layer that include one another:\n" << joined(cycles.others);
  EXPECT_EQ(joined(cycles.agent), "");
}

// Writes the files (path -> text) under a fresh folder and returns it.
fs::path source_tree(const std::string& name, const std::map<std::string, std::string>& files) {
  const fs::path tmp = fs::temp_directory_path() / ("layering-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(tmp);
  for (const auto& [rel, text] : files) {
    fs::create_directories((tmp / rel).parent_path());
    std::ofstream(tmp / rel) << text;
  }
  return tmp;
}

TEST(Layering, TheTableCatchesTheModelIncludingTheAgentsDrawing) {
  const fs::path tmp = source_tree("model", {
      {"agent/ui/card.h", "#pragma once\n"},
      {"agent/relay_client/tools/quoted.cpp", "#include \"agent/ui/card.h\"\n"},
      {"agent/relay_client/tools/angled.cpp", "#include <vector>\n#  include <agent/ui/card.h>\n"},
      {"agent/ui/ok.cpp", "#include <agent/relay_client/tools/quoted.h>\n"},
      {"agent/relay_client/tools/quoted.h", "#pragma once\n"},
  });
  EXPECT_EQ(app_violations(tmp), (std::vector<std::string>{
                                     "agent/relay_client/tools/angled.cpp -> agent/ui/card.h (agent -> agent-ui)",
                                     "agent/relay_client/tools/quoted.cpp -> agent/ui/card.h (agent -> agent-ui)",
                                 }));
  fs::remove_all(tmp);
}

TEST(Layering, TwoAgentFoldersIncludingEachOtherAreCaught) {
  const fs::path tmp = source_tree("cycle", {
      {"agent/harness/a.h", "#pragma once\n#include \"agent/convo/b.h\"\n"},
      {"agent/convo/b.h", "#pragma once\n"},
      {"agent/convo/b.cpp", "#include <agent/harness/a.h>\n"},
      {"agent/mcp/c.h", "#pragma once\n#include \"agent/convo/b.h\"\n"},
      {"app/window/w.h", "#pragma once\n#include \"app/chrome/c.h\"\n"},
      {"app/chrome/c.h", "#pragma once\n#include \"app/window/w.h\"\n"},
  });
  const FolderCycles cycles = folder_cycles(tmp);
  EXPECT_EQ(cycles.agent, std::vector<std::string>{"drav_agent: agent/convo agent/harness"});
  EXPECT_EQ(cycles.others, std::vector<std::string>{"drav_window: app/chrome app/window"});
  fs::remove_all(tmp);
}

// House rules over product code (apps/ and libs/), read line by line; each breach is named
// "path:line: rule text", the path from the tree's root.

// The only product files that write with std::ofstream. Each writes a file the program has just
// made in a folder of its own, never a file of the user's.
const std::set<std::string> kOfstreamAllowed = {
    // The page handed to the PDF printer, in the export's scratch folder, removed after the run.
    "apps/drav/src/agent/relay_client/pdf/pdf.cpp",
};

// The model layer's only files that draw with the toolkit: the prompt helpers' widgets (the
// chip row, its menus and pickers, the history popup and the slash menu's keys), which the
// prompt and the composer both draw. Any other file of the agent's model stays free of it.
const std::set<std::string> kModelToolkitAllowed = {
    "apps/drav/src/chips/bar.cpp",          "apps/drav/src/chips/choice.cpp",
    "apps/drav/src/chips/dir_picker.cpp",   "apps/drav/src/chips/pickers.cpp",
    "apps/drav/src/history/history_popup.cpp", "apps/drav/src/slash/slash_keys.cpp",
};

std::vector<std::size_t> lines_matching(const std::vector<std::string>& lines, std::string_view needle,
                                        const std::regex& re) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(needle) != std::string::npos && std::regex_search(lines[i], re)) out.push_back(i + 1);
  return out;
}

std::string under_app_src(const std::string& rel) {
  constexpr std::string_view kSrc = "apps/drav/src/";
  return rel.starts_with(kSrc) ? rel.substr(kSrc.size()) : std::string();
}

// The agent's model: the files of the drav_agent layer.
bool in_agent_model(const std::string& rel) {
  const std::string component = app_component(under_app_src(rel));
  return !component.empty() && kLayerOf.at(component) == "drav_agent";
}

// The text with its comments blanked to spaces, line breaks kept, so a declaration can be read
// across lines and still be named at the line it starts on.
std::string without_comments(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + '\n';
  bool in_block = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (in_block) {
      if (text.compare(i, 2, "*/") == 0) {
        text[i] = text[i + 1] = ' ';
        ++i;
        in_block = false;
      } else if (text[i] != '\n') {
        text[i] = ' ';
      }
    } else if (text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i)
        if (text[i] == '\\') ++i;
    } else if (text.compare(i, 2, "//") == 0) {
      for (; i < text.size() && text[i] != '\n'; ++i) text[i] = ' ';
    } else if (text.compare(i, 2, "/*") == 0) {
      text[i] = text[i + 1] = ' ';
      ++i;
      in_block = true;
    }
  }
  return text;
}

bool is_identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A type with a leading const gone and only the spaces kept that part two words, so
// "std :: string" and "const std::string" read as "std::string".
std::string compact_type(std::string_view t) {
  std::string out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!std::isspace(static_cast<unsigned char>(t[i]))) {
      out += t[i];
      continue;
    }
    while (i + 1 < t.size() && std::isspace(static_cast<unsigned char>(t[i + 1]))) ++i;
    if (!out.empty() && i + 1 < t.size() && is_identifier_char(out.back()) && is_identifier_char(t[i + 1])) out += ' ';
  }
  if (out.starts_with("const ")) out.erase(0, 6);
  return out;
}

// The top-level arguments of the template whose '<' is at `open`, and where its '>' is; nullopt
// when the brackets never close.
std::optional<std::pair<std::vector<std::string>, std::size_t>> template_args(std::string_view text,
                                                                             std::size_t open) {
  std::vector<std::string> args(1);
  int depth = 1;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ';' || c == '{') return std::nullopt;
    if (c == '<' || c == '(') ++depth;
    if ((c == '>' || c == ')') && --depth == 0) return std::pair{args, i};
    if (depth == 1 && c == ',')
      args.emplace_back();
    else
      args.back() += c;
  }
  return std::nullopt;
}

// `using NAME = TYPE;` in the text, each type compacted.
std::map<std::string, std::string> type_aliases(std::string_view text) {
  std::map<std::string, std::string> out;
  static const std::regex re(R"(\busing\s+([A-Za-z_]\w*)\s*=)");
  const std::string s(text);
  for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it) {
    const std::size_t from = static_cast<std::size_t>(it->position(0) + it->length(0));
    int depth = 0;
    std::size_t end = from;
    for (; end < s.size(); ++end) {
      if (s[end] == '<' || s[end] == '(') ++depth;
      if (s[end] == '>' || s[end] == ')') --depth;
      if (depth <= 0 && s[end] == ';') break;
    }
    out[(*it)[1].str()] = compact_type(std::string_view(s).substr(from, end - from));
  }
  return out;
}

// A string, or a variant with a string among its alternatives, seen through the file's aliases.
bool is_string_type(const std::string& type, const std::map<std::string, std::string>& aliases, int hops = 0) {
  if (hops > 8) return false;
  if (type == "std::string") return true;
  if (auto it = aliases.find(type); it != aliases.end()) return is_string_type(it->second, aliases, hops + 1);
  for (std::string_view v : {"std::variant<", "variant<"}) {
    if (!type.starts_with(v) || !type.ends_with('>')) continue;
    const auto args = template_args(type, v.size() - 1);
    if (!args) return false;
    for (const std::string& alt : args->first)
      if (is_string_type(compact_type(alt), aliases, hops + 1)) return true;
  }
  return false;
}

// Lines (from 1) where an `expected<T, E>` starts whose E is a string error: std::string, an
// alias of this file that names one, or a variant holding one. The declaration may run over lines.
std::vector<std::size_t> string_error_lines(const std::vector<std::string>& lines) {
  const std::string text = without_comments(lines);
  const auto aliases = type_aliases(text);
  std::vector<std::size_t> out;
  constexpr std::string_view kOpen = "expected<";
  for (std::size_t at = text.find(kOpen); at != std::string::npos; at = text.find(kOpen, at + 1)) {
    if (at > 0 && is_identifier_char(text[at - 1])) continue;  // unexpected<, my_expected<
    const auto args = template_args(text, at + kOpen.size() - 1);
    if (!args || args->first.size() != 2) continue;
    if (!is_string_type(compact_type(args->first[1]), aliases)) continue;
    const auto line = static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
    if (out.empty() || out.back() != line) out.push_back(line);
  }
  return out;
}

struct SourceRule {
  const char* name;
  const char* text;
  bool (*in_scope)(const std::string& rel);
  std::vector<std::size_t> (*breaches)(const std::vector<std::string>& lines);
};

const SourceRule kSourceRules[] = {
    {"string-error", "std::expected with a std::string error (return Result<T>)",
     [](const std::string& rel) { return rel.starts_with("apps/") || rel.starts_with("libs/"); },
     string_error_lines},
    {"raw-thread", "a thread started outside core (start it through core's named spawn or core::JoinedThread)",
     [](const std::string& rel) {
       return rel.starts_with("apps/") || (rel.starts_with("libs/") && !rel.starts_with("libs/core/"));
     },
     [](const std::vector<std::string>& lines) {
       static const std::regex re(R"((std::j?thread|std::async|std::launch::async|\bpthread_create)\b)");
       std::vector<std::size_t> out;
       for (std::size_t i = 0; i < lines.size(); ++i)
         if (std::regex_search(lines[i], re)) out.push_back(i + 1);
       return out;
     }},
    {"ofstream", "std::ofstream write (a user's file goes through core's atomic writer)",
     [](const std::string& rel) {
       return (rel.starts_with("apps/") || rel.starts_with("libs/")) && !kOfstreamAllowed.contains(rel);
     },
     [](const std::vector<std::string>& lines) {
       static const std::regex re(R"(\bofstream\b)");
       return lines_matching(lines, "ofstream", re);
     }},
    {"model-draws", "the agent's model includes a drawing header of agent/ui", in_agent_model,
     [](const std::vector<std::string>& lines) {
       std::vector<std::size_t> out;
       for (std::size_t i = 0; i < lines.size(); ++i) {
         const std::optional<std::string> inc = own_include(lines[i]);
         if (inc && !inc->starts_with("drav/") && app_component(*inc) == "agent-ui") out.push_back(i + 1);
       }
       return out;
     }},
    {"model-toolkit", "the agent's model includes the toolkit (imgui.h) outside the prompt helpers' widgets",
     [](const std::string& rel) { return in_agent_model(rel) && !kModelToolkitAllowed.contains(rel); },
     [](const std::vector<std::string>& lines) {
       static const std::regex re(R"(^\s*#\s*include\s*<imgui(_internal)?\.h>)");
       std::vector<std::size_t> out;
       for (std::size_t i = 0; i < lines.size(); ++i)
         if (std::regex_search(lines[i], re)) out.push_back(i + 1);
       return out;
     }},
    {"loose-relay-file", "a .cpp loose at the relay client's root (it goes in one of its rooms)",
     [](const std::string& rel) {
       const fs::path p(rel);
       return p.extension() == ".cpp" && p.parent_path() == "apps/drav/src/agent/relay_client";
     },
     [](const std::vector<std::string>&) { return std::vector<std::size_t>{1}; }},
};

const SourceRule& source_rule(std::string_view name) {
  for (const SourceRule& r : kSourceRules)
    if (r.name == name) return r;
  throw std::invalid_argument("no rule " + std::string(name));
}

std::vector<std::string> file_lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  return lines;
}

struct RuleRun {
  std::vector<std::string> breaches;  // in path order
  std::size_t files_read = 0;
};

// Every breach of the rule under `root`'s apps/ and libs/.
RuleRun run_rule(const fs::path& root, const SourceRule& rule) {
  RuleRun run;
  for (const char* top : {"apps", "libs"}) {
    if (!fs::exists(root / top)) continue;
    for (const fs::path& file : sources_under(root / top)) {
      const std::string rel = fs::relative(file, root).generic_string();
      if (!rule.in_scope(rel)) continue;
      std::ifstream in(file, std::ios::binary);
      if (!in) continue;
      ++run.files_read;
      for (std::size_t line : rule.breaches(file_lines(file)))
        run.breaches.push_back(rel + ":" + std::to_string(line) + ": " + rule.text);
    }
  }
  return run;
}

std::vector<std::string> rule_breaches(const fs::path& root, const SourceRule& rule) {
  return run_rule(root, rule).breaches;
}

struct Tracked {
  std::size_t all = 0;       // sources under apps/ and libs/
  std::size_t in_scope = 0;  // those the rule covers
};

// The sources git tracks: a rule that read fewer than the tree holds checked less than it says,
// and a tree read as empty would pass any rule.
Tracked tracked_sources(const SourceRule& rule) {
  const std::string cmd = "git -C '" + kRoot.string() + "' ls-files -- apps libs";
  FILE* pipe = popen(cmd.c_str(), "r");
  Tracked n;
  if (!pipe) return n;
  char buf[4096];
  while (fgets(buf, sizeof buf, pipe)) {
    std::string rel(buf);
    if (!rel.empty() && rel.back() == '\n') rel.pop_back();
    if (!is_source(rel)) continue;
    ++n.all;
    if (rule.in_scope(rel)) ++n.in_scope;
  }
  pclose(pipe);
  return n;
}

std::string breaches_in_tree(std::string_view name) {
  const SourceRule& rule = source_rule(name);
  const RuleRun run = run_rule(kRoot, rule);
  const Tracked tracked = tracked_sources(rule);
  if (tracked.all == 0) return "  git lists no source under apps/ or libs/\n";
  if (run.files_read < tracked.in_scope)
    return "  read " + std::to_string(run.files_read) + " files of the " + std::to_string(tracked.in_scope) +
           " the tree holds\n";
  return joined(run.breaches);
}

TEST(Layering, AppsAndLibsReturnResultNotStringErrors) { EXPECT_EQ(breaches_in_tree("string-error"), ""); }
TEST(Layering, ThreadsStartOnlyThroughCore) { EXPECT_EQ(breaches_in_tree("raw-thread"), ""); }
TEST(Layering, NoOfstreamWritesOutsideTheAllowList) { EXPECT_EQ(breaches_in_tree("ofstream"), ""); }
TEST(Layering, TheAgentsModelIncludesNoHeaderOfTheAgentsDrawing) { EXPECT_EQ(breaches_in_tree("model-draws"), ""); }
TEST(Layering, TheAgentsModelDrawsWithTheToolkitOnlyInThePromptHelpers) {
  EXPECT_EQ(breaches_in_tree("model-toolkit"), "");
}

// Each allowed file is still in the model and still draws: an entry that no longer applies goes.
TEST(Layering, TheModelToolkitAllowListIsCurrent) {
  static const std::regex re(R"(#\s*include\s*<imgui)");
  for (const std::string& rel : kModelToolkitAllowed) {
    EXPECT_TRUE(in_agent_model(rel)) << rel;
    EXPECT_FALSE(lines_matching(file_lines(kRoot / rel), "imgui", re).empty()) << rel;
  }
}
TEST(Layering, TheRelayClientHasNoLooseSources) { EXPECT_EQ(breaches_in_tree("loose-relay-file"), ""); }

// Each allowed writer is still there and still writes: an entry that no longer applies goes.
TEST(Layering, TheOfstreamAllowListIsCurrent) {
  static const std::regex re(R"(\bofstream\b)");
  for (const std::string& rel : kOfstreamAllowed)
    EXPECT_FALSE(lines_matching(file_lines(kRoot / rel), "ofstream", re).empty()) << rel;
}

// One planted breach of each rule is named at its line, and its lookalikes pass.
TEST(Layering, EachSourceRuleNamesAPlantedBreach) {
  struct Case {
    const char* rule;
    std::map<std::string, std::string> files;
    std::vector<std::string> want;  // path:line
  };
  const Case cases[] = {
      {"string-error",
       {{"apps/drav/src/tools/a.h",
         "#pragma once\n// Result<int> f();\nstd::expected<int, Error> f();\n"
         "std::expected<int, std::string_view> v();\nstd::expected<std::string, Error> s();\n"
         "  std::expected<void, std::string> bad();\n"},
        {"apps/drav/src/tools/b.cpp", "using R = std::expected<std::string, std::string>;\n"
                                      "Result<std::vector<std::string>> fine();\n"
                                      "std::expected<Prompt, std::vector<std::string>> many_errors();\n"
                                      "std::expected<std::optional<bool>, std::string> nested();\n"},
        {"libs/drav-ui/src/c.cpp", "std::expected<int, std::string> in_a_library();\n"},
        {"apps/drav/src/tools/split.cpp",
         "std::expected<int,\n"
         "              std::string>\n"
         "    split_over_lines();\n"
         "// std::expected<int, std::string> commented_out();\n"
         "/* std::expected<int,\n std::string> */\n"
         "std::unexpected<std::string> not_a_result;\n"},
        {"libs/drav-update/src/alias.h",
         "using Why = std::string;\n"
         "using Failure = std::variant<Unauthorized, std::string>;\n"
         "using Fine = std::variant<int, Error>;\n"
         "std::expected<int, Why> by_alias();\n"
         "std::expected<int, Failure> by_variant_alias();\n"
         "std::expected<int, std::variant<Denied, const std::string>> inline_variant();\n"
         "std::expected<int, Fine> fine();\n"
         "std::variant<int, std::string> no_expected();\n"}},
       {"apps/drav/src/tools/a.h:6", "apps/drav/src/tools/b.cpp:1", "apps/drav/src/tools/b.cpp:4",
        "apps/drav/src/tools/split.cpp:1", "libs/drav-ui/src/c.cpp:1", "libs/drav-update/src/alias.h:4",
        "libs/drav-update/src/alias.h:5", "libs/drav-update/src/alias.h:6"}},
      {"raw-thread",
       {{"apps/drav/src/tools/a.cpp",
         "std::this_thread::yield();\ncore::JoinedThread t;\nstd::jthread j;\nstd::thread_pool p;\n"
         "  std::thread(work).detach();\n"
         "auto f = std::async(std::launch::deferred, fn);\n"
         "auto g = std::async(std::launch::async, fn);\n"
         "pthread_create(&id, nullptr, run, arg);\n"
         "my_pthread_create_like(x);\n"},
        {"libs/platform/src/b.cpp", "#include <thread>\n// std::thread, in a comment\n"},
        {"libs/core/src/thread.cpp", "std::thread t(fn);\nstd::async(std::launch::async, fn);\n"}},
       {"apps/drav/src/tools/a.cpp:3", "apps/drav/src/tools/a.cpp:5", "apps/drav/src/tools/a.cpp:6",
        "apps/drav/src/tools/a.cpp:7", "apps/drav/src/tools/a.cpp:8", "libs/platform/src/b.cpp:2"}},
      {"ofstream",
       {{"apps/drav/src/library/a.cpp",
         "#include <fstream>\nstd::ifstream in(p);\nstd::basic_ofstream_like x;\n"
         "  std::ofstream out(path, std::ios::trunc);\n"},
        {"libs/drav-shell/src/b.cpp", "using std::ofstream;\n"},
        {"apps/drav/src/agent/relay_client/pdf/pdf.cpp", "std::ofstream out(path);\n"}},
       {"apps/drav/src/library/a.cpp:4", "libs/drav-shell/src/b.cpp:1"}},
      {"model-draws",
       {{"apps/drav/src/agent/session/a.cpp",
         "#include \"agent/ui_context.h\"\n#include \"agent/ui_menu_like.h\"\n#include <vector>\n"
         "#include \"agent/ui/cards/card.h\"\n"},
        {"apps/drav/src/library/b.cpp", "#include <agent/ui_menu/menu.h>\n"},
        {"apps/drav/src/slash/c.cpp", "// #include \"agent/ui/card.h\" is not allowed here\n"},
        {"apps/drav/src/agent/ui/d.cpp", "#include \"agent/ui_menu/menu.h\"\n"},
        {"apps/drav/src/pane/e.cpp", "#include \"agent/ui/card.h\"\n"}},
       {"apps/drav/src/agent/session/a.cpp:4", "apps/drav/src/library/b.cpp:1"}},
      {"model-toolkit",
       {{"apps/drav/src/agent/session/a.cpp", "#include <vector>\n#include <imgui.h>\n"},
        {"apps/drav/src/agent/mcp/b.cpp", "  #  include <imgui_internal.h>\n// #include <imgui.h> in a note\n"},
        {"apps/drav/src/chips/bar.cpp", "#include <imgui.h>\n"},
        {"apps/drav/src/chips/other.cpp", "#include <imgui.h>\n"},
        {"apps/drav/src/agent/ui/c.cpp", "#include <imgui.h>\n"},
        {"apps/drav/src/pane/d.cpp", "#include <imgui.h>\n"}},
       {"apps/drav/src/agent/mcp/b.cpp:1", "apps/drav/src/agent/session/a.cpp:2", "apps/drav/src/chips/other.cpp:1"}},
      {"loose-relay-file",
       {{"apps/drav/src/agent/relay_client/relay.h", "#pragma once\n"},
        {"apps/drav/src/agent/relay_client/wire/frame.cpp", "\n"},
        {"apps/drav/src/agent/relay_client/loose.cpp", "int x;\n"}},
       {"apps/drav/src/agent/relay_client/loose.cpp:1"}},
  };
  for (const Case& c : cases) {
    const SourceRule& rule = source_rule(c.rule);
    const fs::path tmp = source_tree(c.rule, c.files);
    std::vector<std::string> want;
    for (const std::string& at : c.want) want.push_back(at + ": " + rule.text);
    EXPECT_EQ(rule_breaches(tmp, rule), want) << c.rule;
    fs::remove_all(tmp);
  }
}

// tests/app/agent mirrors the agent's rooms: each folder of its tests is a room of
// apps/drav/src/agent, at any depth (tests/app/agent/relay_client/sync for relay_client/sync/).
TEST(Layering, AgentTestsMirrorTheAgentsRooms) {
  const fs::path tests = kRoot / "tests/app/agent";
  const fs::path src = kRoot / "apps/drav/src/agent";
  std::vector<std::string> strays;
  std::size_t folders = 0;
  for (const auto& e : fs::recursive_directory_iterator(tests)) {
    if (!e.is_directory()) continue;
    ++folders;
    const fs::path rel = fs::relative(e.path(), tests);
    if (!fs::is_directory(src / rel)) strays.push_back(rel.generic_string());
  }
  EXPECT_GT(folders, 10u);
  EXPECT_EQ(strays, std::vector<std::string>{});
  // The rooms whose tests once sat elsewhere each have theirs.
  for (const char* room : {"saved", "remote", "headless", "relay_client/sync", "relay_client/team_shared"})
    EXPECT_TRUE(fs::is_directory(tests / room)) << room;
}

// tests/app/<folder> holds the tests of apps/drav/src/app/<folder>: every folder of one is a
// folder of the other.
TEST(Layering, AppTestsMirrorTheFeatureFolders) {
  std::set<std::string> features, tested;
  for (const auto& e : fs::directory_iterator(kRoot / "apps/drav/src/app"))
    if (e.is_directory()) features.insert(e.path().filename().string());
  const std::set<std::string> others = {"agent",    "block_view", "library", "live_preview", "logsink", "palette",
                                       "settings", "startup",    "tools",   "voice"};
  for (const auto& e : fs::directory_iterator(kRoot / "tests/app"))
    if (e.is_directory() && !others.contains(e.path().filename().string()))
      tested.insert(e.path().filename().string());
  EXPECT_EQ(tested, features);
}

}  // namespace

// The drawing layers' precompiled header hands every batch the toolkit's internal header, fmt and
// the JSON library; a build without it (the fuzz targets') fails on any source that used one of
// them without including it. Each source that names what only such a header declares must reach
// the header through its own includes.
namespace pch {

std::set<std::string> identifiers(std::string_view text) {
  std::set<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    if (std::isalpha(static_cast<unsigned char>(text[i])) || text[i] == '_') {
      std::size_t j = i;
      while (j < text.size() && is_identifier_char(text[j])) ++j;
      out.emplace(text.substr(i, j - i));
      i = j;
    } else {
      ++i;
    }
  }
  return out;
}

struct Internal {
  std::set<std::string> functions;  // ImGui::Name
  std::set<std::string> names;      // types, helpers, macros and globals at the top level
};

// What imgui_internal.h declares that imgui.h never names.
Internal toolkit_internals(const fs::path& dir) {
  const std::string pub = without_comments(file_lines(dir / "imgui.h"));
  const std::string internal = without_comments(file_lines(dir / "imgui_internal.h"));
  const std::set<std::string> in_public = identifiers(pub);
  Internal out;
  static const std::regex fn(R"(IMGUI_API[^;{(]*?\b([A-Za-z_]\w*)\s*\()");
  static const std::regex top(
      R"((?:struct|enum|#define)\s+(Im\w+|IM_\w+|GImGui)|typedef[^;]*\b(Im\w+)\s*;|static inline[^;{(]*?\b(Im\w+)\s*\()");
  const std::size_t ns = internal.find("namespace ImGui\n");
  const std::string_view head = std::string_view(internal).substr(0, ns);
  static const std::regex inline_fn(R"(\n\s*inline\s+[^;{(]*?\b([A-Za-z_]\w*)\s*\()");
  for (const std::regex* re : {&fn, &inline_fn})
    for (auto it = std::sregex_iterator(internal.begin() + static_cast<long>(ns), internal.end(), *re);
         it != std::sregex_iterator(); ++it)
      if (!in_public.contains((*it)[1].str())) out.functions.insert((*it)[1].str());
  const std::string h(head);
  for (auto it = std::sregex_iterator(h.begin(), h.end(), top); it != std::sregex_iterator(); ++it)
    for (int g = 1; g <= 3; ++g)
      if ((*it)[g].matched && !in_public.contains((*it)[g].str())) out.names.insert((*it)[g].str());
  for (auto it = std::sregex_iterator(h.begin(), h.end(), fn); it != std::sregex_iterator(); ++it)
    if (!in_public.contains((*it)[1].str()) && (*it)[1].str().starts_with("Im")) out.names.insert((*it)[1].str());
  out.names.insert("GImGui");
  return out;
}

// The file an include of `from` names, among our sources; empty for a system header.
fs::path resolved(const fs::path& root, const fs::path& from, const std::string& inc) {
  for (const fs::path& base : {from.parent_path(), root / "apps/drav/src"})
    if (fs::exists(base / inc)) return base / inc;
  if (inc.starts_with("drav/"))
    for (const auto& lib : fs::directory_iterator(root / "libs"))
      if (fs::exists(lib.path() / "include" / inc)) return lib.path() / "include" / inc;
  return {};
}

// Every header name the file reaches through its includes, ours followed, others as written.
const std::set<std::string>& reached(const fs::path& root, const fs::path& file,
                                     std::map<fs::path, std::set<std::string>>& memo) {
  if (auto it = memo.find(file); it != memo.end()) return it->second;
  memo[file];  // a cycle sees what is known so far
  static const std::regex any(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
  std::set<std::string> found;
  for (const std::string& line : file_lines(file)) {
    std::smatch m;
    if (!std::regex_search(line, m, any)) continue;
    const std::string inc = m[1].str();
    found.insert(inc);
    if (const fs::path own = resolved(root, file, inc); !own.empty()) {
      const std::set<std::string>& more = reached(root, own, memo);
      found.insert(more.begin(), more.end());
    }
  }
  memo[file].insert(found.begin(), found.end());
  return memo[file];
}

struct Needed {
  const char* header_prefix;  // an include starting with it provides what the test looks for
  const char* what;
};

// Each source that uses a header only the precompiled one gave it: "path: uses WHAT without
// including HEADER".
std::vector<std::string> missing_includes(const fs::path& root, const Internal& toolkit) {
  std::vector<std::string> out;
  std::map<fs::path, std::set<std::string>> memo;
  static const std::regex imgui_call(R"(\bImGui::([A-Za-z_]\w*))");
  for (const char* top : {"apps/drav/src", "libs"}) {
    for (const fs::path& file : sources_under(root / top)) {
      const std::string rel = fs::relative(file, root).generic_string();
      if (rel.find("/pch/") != std::string::npos) continue;
      const std::string text = without_comments(file_lines(file));
      std::string uses;
      for (auto it = std::sregex_iterator(text.begin(), text.end(), imgui_call); it != std::sregex_iterator(); ++it)
        if (toolkit.functions.contains((*it)[1].str())) {
          uses = "ImGui::" + (*it)[1].str();
          break;
        }
      const std::set<std::string> ids = identifiers(text);
      if (uses.empty())
        for (const std::string& n : toolkit.names)
          if (ids.contains(n)) {
            uses = n;
            break;
          }
      const std::set<std::string>& inc = reached(root, file, memo);
      auto has = [&](std::string_view prefix) {
        return std::any_of(inc.begin(), inc.end(), [&](const std::string& i) { return i.starts_with(prefix); });
      };
      if (!uses.empty() && !has("imgui_internal.h"))
        out.push_back(rel + ": uses " + uses + " without including imgui_internal.h");
      if (ids.contains("fmt") && text.find("fmt::") != std::string::npos && !has("fmt/"))
        out.push_back(rel + ": uses fmt:: without including a fmt header");
      if (text.find("nlohmann::") != std::string::npos && !has("nlohmann/"))
        out.push_back(rel + ": uses nlohmann:: without including a nlohmann header");
    }
  }
  return out;
}

}  // namespace pch

TEST(Layering, SourcesIncludeWhatThePrecompiledHeaderGivesThem) {
  const fs::path imgui = kRoot / "third_party/imgui-1.90.1";
  ASSERT_TRUE(fs::exists(imgui / "imgui_internal.h")) << "run scripts/install-deps";
  const pch::Internal toolkit = pch::toolkit_internals(imgui);
  // The toolkit's own words for what only its internal header holds, so the scan reads it right.
  for (const char* fn : {"ItemAdd", "GetCurrentWindow", "ButtonBehavior"}) EXPECT_TRUE(toolkit.functions.contains(fn)) << fn;
  for (const char* n : {"ImRect", "ImGuiWindow", "GImGui"}) EXPECT_TRUE(toolkit.names.contains(n)) << n;
  for (const char* pub : {"Button", "GetIO", "Begin"}) EXPECT_FALSE(toolkit.functions.contains(pub)) << pub;
  EXPECT_FALSE(toolkit.names.contains("ImVec2"));
  EXPECT_EQ(joined(pch::missing_includes(kRoot, toolkit)), "");
}

TEST(Layering, AMissingToolkitIncludeIsNamed) {
  const fs::path imgui = kRoot / "third_party/imgui-1.90.1";
  ASSERT_TRUE(fs::exists(imgui / "imgui_internal.h")) << "run scripts/install-deps";
  const pch::Internal toolkit = pch::toolkit_internals(imgui);
  const fs::path tmp = source_tree("pch", {
      {"apps/drav/src/app/a.cpp", "#include <imgui.h>\nvoid f() { ImGui::ItemSize(ImVec2(1, 1)); }\n"},
      {"apps/drav/src/app/b.cpp", "#include \"app/b.h\"\nImRect r;\n"},
      {"apps/drav/src/app/b.h", "#pragma once\n#include <imgui_internal.h>\n"},
      {"apps/drav/src/app/c.cpp", "// ImGui::ItemAdd in a comment\n#include <imgui.h>\nvoid g() { ImGui::Button(\"x\"); }\n"},
      {"apps/drav/src/app/d.cpp", "std::string s = fmt::format(\"{}\", 1);\n"},
      {"libs/drav-ui/src/e.cpp", "#include <fmt/format.h>\nnlohmann::json j;\nauto t = fmt::format(\"x\");\n"},
  });
  EXPECT_EQ(pch::missing_includes(tmp, toolkit),
            (std::vector<std::string>{"apps/drav/src/app/a.cpp: uses ImGui::ItemSize without including imgui_internal.h",
                                      "apps/drav/src/app/d.cpp: uses fmt:: without including a fmt header",
                                      "libs/drav-ui/src/e.cpp: uses nlohmann:: without including a nlohmann header"}));
  fs::remove_all(tmp);
}

namespace {

// Window scripts that run tesseract other than through start_drav.sh's ocr helper, which keeps
// it to one thread (two unbounded reads at once stall each other on a many-core machine).
std::vector<std::string> bare_ocr_calls(const fs::path& root) {
  std::vector<std::string> out;
  const std::regex call(R"((^|[^\w-])tesseract\s)");
  for (const auto& e : fs::recursive_directory_iterator(root / "tests")) {
    if (!e.is_regular_file() || e.path().extension() != ".sh") continue;
    const std::string rel = fs::relative(e.path(), root).string();
    std::ifstream in(e.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      const auto first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line[first] == '#') continue;
      if (rel == "tests/support/start_drav.sh" && line.find("OMP_THREAD_LIMIT=1 tesseract") != std::string::npos) continue;
      if (std::regex_search(line, call)) out.push_back(rel + ":" + std::to_string(n));
    }
  }
  return out;
}

}  // namespace

TEST(Layering, WindowScriptsReadTheScreenThroughTheOcrHelper) {
  EXPECT_EQ(joined(bare_ocr_calls(kRoot)), "");
  const fs::path tmp = source_tree("ocr", {
      {"tests/support/start_drav.sh", "ocr() {\n  OMP_THREAD_LIMIT=1 tesseract \"$@\"\n}\n"},
      // The planted call is spelt in two, so that a scan of this file's own lines does not take it
      // for a real one.
      {"tests/app/a_window.sh", "# tess" "eract reads it\nw=$(tess" "eract shot.png -)\nv=$(ocr shot.png -)\n"},
  });
  EXPECT_EQ(bare_ocr_calls(tmp), (std::vector<std::string>{"tests/app/a_window.sh:2"}));
  fs::remove_all(tmp);
}
