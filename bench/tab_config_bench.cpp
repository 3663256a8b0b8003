// Loading a folder of 200 tab configs (20 panes and 5 parameters each) beside bare TOML
// parsing of the same texts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "app/tabs/tab_config.h"
#include "app/tabs/tab_config_folder.h"

namespace {

namespace fs = std::filesystem;

// Makes one config of 20 panes: a root split that lists p0 to p18 as children, and those 19
// terminals. Only p3 is focused. The parameters p0 to p4 are of type repo, branch and three times
// text; their names overlap with pane ids but sit in a separate table.
std::string config_text(int n) {
  std::string t = "# Drav Tab Config\nname = \"Config " + std::to_string(n) + "\"\ntitle = \"T {{p0}}\"\ncolor = 2\n\n";
  t += "[[panes]]\nid = \"root\"\nsplit = \"horizontal\"\nchildren = [";
  for (int i = 0; i < 19; ++i) t += std::string(i ? ", " : "") + "\"p" + std::to_string(i) + "\"";
  t += "]\n\n";
  for (int i = 0; i < 19; ++i)
    t += "[[panes]]\nid = \"p" + std::to_string(i) + "\"\ntype = \"terminal\"\ndirectory = \"~/src/{{p1}}\"\n"
         "commands = [\"cd {{p2}}\", \"make -j8 target" + std::to_string(i) + "\"]\nis_focused = " +
         (i == 3 ? "true" : "false") + "\n\n";
  for (int i = 0; i < 5; ++i)
    t += "[params.p" + std::to_string(i) + "]\ndescription = \"Parameter " + std::to_string(i) +
         "\"\ndefault = \"value\"\ntype = \"" + (i == 0 ? "repo" : i == 1 ? "branch" : "text") + "\"\n\n";
  return t;
}

// Writes the 200 configs under a temporary home and points HOME there, so load_tab_configs reads
// these files and not the user's own. The change holds for the whole process. The texts are kept
// for the benchmarks that parse without touching the disk.
struct Folder {
  fs::path home;
  std::vector<std::string> texts;
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tabcfg-bench-XXXXXX").string();
    home = ::mkdtemp(tmpl.data());
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("APPDATA");
    auto dir = home / ".drav" / "tab_configs";
    fs::create_directories(dir);
    for (int i = 0; i < 200; ++i) {
      texts.push_back(config_text(i));
      // The temporary stream closes at the end of the statement, so each file is complete before
      // anything loads it.
      std::ofstream(dir / ("c" + std::to_string(i) + ".toml")) << texts.back();
    }
  }
  ~Folder() { fs::remove_all(home); }
};

// Built on first use and shared by the benchmarks; the destructor removes the folder at exit.
Folder& folder() {
  static Folder f;
  return f;
}

void BM_LoadTabConfigs(benchmark::State& state) {
  // Called for its effect: HOME and the files must be in place before the first load.
  folder();
  for (auto _ : state) {
    auto loaded = drav::app::load_tab_configs();
    // Catches configs that were dropped while loading, which would make the run look faster.
    if (loaded.configs.size() != 200) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_LoadTabConfigs)->Unit(benchmark::kMillisecond);

// Typed reading plus source ordering, from text.
void BM_ParseTabConfigTexts(benchmark::State& state) {
  const auto& texts = folder().texts;
  for (auto _ : state)
    for (const auto& t : texts) benchmark::DoNotOptimize(drav::app::parse_tab_config(t));
}
BENCHMARK(BM_ParseTabConfigTexts)->Unit(benchmark::kMillisecond);

// Comparator: the TOML parser alone over the same texts.
void BM_BareTomlParse(benchmark::State& state) {
  // Same texts as the typed parse above, so the difference between the two is the cost of what
  // parse_tab_config does beyond bare TOML parsing.
  const auto& texts = folder().texts;
  for (auto _ : state)
    for (const auto& t : texts) benchmark::DoNotOptimize(toml::parse(t));
}
BENCHMARK(BM_BareTomlParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
