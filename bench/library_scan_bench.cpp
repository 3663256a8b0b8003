// A cold scan of a working folder's library (4 x 128 project skills, 200 Drive prompts, 50
// servers in the user's mcp.json) beside a bare listing and reading of the same files, and
// the cached look-up that screens make every frame.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "drav/core/file_read.h"
#include "library/cache.h"
#include "library/prompt.h"
#include "library/scan.h"
#include "settings/data_dirs.h"

namespace {

namespace fs = std::filesystem;

struct Tree {
  fs::path home, project;
};

const Tree& tree() {
  static const Tree t = [] {
    std::string templ = (fs::temp_directory_path() / "library-scan-bench-XXXXXX").string();
    Tree made{mkdtemp(templ.data()), {}};
    ::setenv("HOME", made.home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (made.home / "data").c_str(), 1);
    ::unsetenv("APPDATA");
    made.project = made.home / "work" / "repo";
    fs::create_directories(made.project / ".git");
    for (const char* dir : {"skills", ".agents/skills", ".claude/skills", ".drav/skills"})
      for (int i = 0; i < 128; ++i) {
        const fs::path skill = made.project / dir / ("skill-" + std::to_string(i));
        fs::create_directories(skill / "scripts");
        std::ofstream(skill / "SKILL.md") << "---\nname: skill-" << i << "\ndescription: Skill number " << i
                                          << " of the bench.\n---\n\n# Steps\n\n1. Do the thing.\n";
        std::ofstream(skill / "scripts" / "run.sh") << "echo " << i << "\n";
      }
    const fs::path drive = drav::settings::user_data_root() / "drive";
    for (int i = 0; i < 200; ++i) {
      const fs::path dir = drive / ("Folder " + std::to_string(i % 10));
      fs::create_directories(dir);
      drav::library::PromptObj p;
      p.title = "Prompt " + std::to_string(i);
      p.body = "Explain {{thing}} in the context of prompt " + std::to_string(i) + ".";
      p.inputs = {"thing"};
      (void)drav::library::write_prompt_object(dir / ("p" + std::to_string(i) + ".prompt.json"), p);
    }
    fs::create_directories(drav::settings::config_dir());
    std::ofstream mcp(drav::settings::config_dir() / "mcp.json");
    mcp << "{\"servers\":{";
    for (int i = 0; i < 50; ++i) mcp << (i ? "," : "") << "\"s" << i << "\":{\"command\":\"node\",\"args\":[\"s" << i << ".js\"]}";
    mcp << "}}";
    mcp.close();
    std::atexit([] { fs::remove_all(tree().home); });
    return made;
  }();
  return t;
}

void BM_ScanLibraryCold(benchmark::State& state) {
  const Tree& t = tree();
  std::size_t items = 0;
  for (auto _ : state) items = drav::library::scan_library(t.project / "src").items->size();
  state.counters["items"] = double(items);
}
BENCHMARK(BM_ScanLibraryCold)->Unit(benchmark::kMillisecond);

// The same files, listed and read whole, and nothing else.
void BM_BareListAndRead(benchmark::State& state) {
  const Tree& t = tree();
  const fs::path dirs[] = {t.project / "skills", t.project / ".agents/skills", t.project / ".claude/skills",
                           t.project / ".drav/skills"};
  const fs::path drive = drav::settings::user_data_root() / "drive";
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const fs::path& d : dirs)
      for (const auto& skill : fs::directory_iterator(d)) {
        bytes += drav::core::read_whole_file(skill.path() / "SKILL.md").value_or("").size();
        for (const auto& f : fs::directory_iterator(skill.path() / "scripts")) bytes += f.path().native().size();
      }
    for (const auto& f : fs::recursive_directory_iterator(drive))
      if (f.is_regular_file()) bytes += drav::core::read_whole_file(f.path()).value_or("").size();
    bytes += drav::core::read_whole_file(drav::settings::config_dir() / "mcp.json").value_or("").size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_BareListAndRead)->Unit(benchmark::kMillisecond);

void BM_LibraryForFolderHit(benchmark::State& state) {
  const Tree& t = tree();
  const std::optional<fs::path> folder = t.project / "src";
  (void)drav::library::load_library_shared(folder);
  for (auto _ : state) benchmark::DoNotOptimize(drav::library::library_for_folder(folder));
}
BENCHMARK(BM_LibraryForFolderHit)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
