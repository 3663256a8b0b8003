// A cold library scan of a project with four skill folders of 128 skills each, 200 Drive
// prompts and 50 MCP servers, beside the bare listing and reading of the same folders and
// files in the same run, the two in turn; then a cached lookup of the folder's index. Prints
// the figures and the goals.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "median_time.h"
#include "library/cache.h"
#include "library/scan.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"
#include "target_line.h"

namespace {

namespace fs = std::filesystem;

// Writes a temporary project, Drive folder and server list, checks that one scan finds all of it,
// then times the scan, a plain listing and reading of the same tree, and a cached lookup. The tree
// records folders and files as it writes them and the comparator walks those two lists. The lookup
// is timed after the folder has been loaded once. The exit code is 0 when the three goals are met.
const char* const kSkillDirs[] = {"skills", ".agents/skills", ".claude/skills", ".drav/skills"};

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string skill_text(const std::string& name) {
  std::string t = "---\nname: " + name + "\ndescription: What " + name +
                  " is for, in one line that the listing shows\ntitle: The " + name + " skill\n---\n\n# " + name + "\n\n";
  for (int i = 0; i < 24; ++i) t += "Step " + std::to_string(i) + ": run the check, read its output and say what it proved.\n";
  return t;
}

std::string prompt_object(int n) {
  const std::string id = std::to_string(n);
  std::string body;
  // The doubled backslash puts a backslash and an n into the file, which JSON reads as a line
  // break; a real line break inside the quoted body would be invalid JSON.
  for (int i = 0; i < 12; ++i) body += "Look at {{file}} and explain part " + std::to_string(i) + " of " + id + ".\\n";
  return "{\n  \"title\": \"Drive prompt " + id + "!\",\n  \"description\": \"Prompt number " + id + "\",\n  \"body\": \"" +
         body + "\",\n  \"inputs\": [\"file\"]\n}";
}

// The library's folders in a temporary home: project skills, Drive prompts, user servers.
struct Tree {
  drav::test::TempHome home;
  fs::path project;
  std::vector<fs::path> files;    // every file the scan reads
  std::vector<fs::path> folders;  // every folder it lists

  Tree() {
    project = home.root() / "src" / "app";
    fs::create_directories(project / ".git");
    for (const char* sub : kSkillDirs) {
      const fs::path dir = project / sub;
      folders.push_back(dir);
      for (int i = 0; i < 128; ++i) {
        // Drops a leading dot and keeps three characters, so the four folders give ski, age, cla
        // and dra. Names therefore differ between folders (ski-skill-0, age-skill-0) and no skill
        // repeats another's name.
        const std::string name = std::string(sub).substr(sub[0] == '.' ? 1 : 0, 3) + "-skill-" + std::to_string(i);
        const fs::path skill = dir / name;
        write(skill / "SKILL.md", skill_text(name));
        write(skill / "scripts" / "check.sh", "#!/bin/sh\nexit 0\n");
        // check.sh stays out of files, so the comparator lists it through the scripts folder but
        // does not read it.
        files.push_back(skill / "SKILL.md");
        folders.push_back(skill / "scripts");
      }
    }
    const fs::path drive = drav::settings::user_data_root() / "drive";
    folders.push_back(drive);
    for (int i = 0; i < 200; ++i) {
      const fs::path folder = drive / ("folder-" + std::to_string(i % 4));
      // Prompts 0 to 3 go to four different folders, so each folder is recorded once; each ends up
      // with 50 prompts.
      if (i < 4) folders.push_back(folder);
      write(folder / ("prompt-" + std::to_string(i) + ".prompt.json"), prompt_object(i));
      files.push_back(folder / ("prompt-" + std::to_string(i) + ".prompt.json"));
    }
    std::string servers = "{\n  \"mcpServers\": {\n";
    for (int i = 0; i < 50; ++i)
      servers += std::string(i ? ",\n" : "") + "    \"server-" + std::to_string(i) +
                 "\": {\"command\": \"node\", \"args\": [\"server.js\", \"--port\", \"" + std::to_string(9000 + i) +
                 "\"], \"env\": {\"TOKEN\": \"x\"}}";
    servers += "\n  }\n}\n";
    write(drav::settings::config_dir() / "mcp.json", servers);
    files.push_back(drav::settings::config_dir() / "mcp.json");
  }
};

// The comparator: list every folder the scan lists, read every file it reads.
std::size_t bare_io(const Tree& t) {
  std::size_t n = 0;
  for (const fs::path& dir : t.folders) {
    std::error_code ec;
    // With the error code, a folder that cannot be opened adds nothing and a failed step ends the
    // loop, where the plain forms would throw.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  }
  for (const fs::path& file : t.files) {
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    n += bytes.size();
  }
  return n;
}

}  // namespace

int main() {
  using drav::bench::report_target;
  Tree tree;
  // Reads the whole tree once before any timing, so neither timed side is the first to read it.
  std::size_t sink = bare_io(tree);
  const auto first = drav::library::scan_library(tree.project);
  std::size_t skills = 0, prompts = 0, servers = 0;
  for (const auto& item : *first.items) {
    // A true comparison adds 1. The source test leaves out skills that the scan may list from
    // places other than the project.
    skills += item.kind == drav::library::LibraryKind::skill && item.source == drav::library::LibrarySource::project;
    prompts += item.kind == drav::library::LibraryKind::prompt && item.source == drav::library::LibrarySource::user;
    servers += item.kind == drav::library::LibraryKind::mcp;
  }
  // Stops before timing if the scan missed or added something, as its time would then not belong
  // to the stated load.
  if (skills != 4 * 128 || prompts != 200 || servers != 50) {
    std::printf("the scan listed %zu project skills, %zu Drive prompts and %zu servers, not 512, 200 and 50\n", skills,
                prompts, servers);
    return 1;
  }

  const auto [scan, bare] = drav::bench::medians_in_turn_ms(
      [&] { sink += drav::library::scan_library(tree.project).items->size(); }, [&] { sink += bare_io(tree); }, 21);
  std::printf("library scan of %zu items (%zu files, %zu folders): scan_library %.2f ms; bare listing and reading %.2f ms "
              "(%.2fx)\n",
              first.items->size(), tree.files.size(), tree.folders.size(), scan, bare, scan / bare);

  // Loads the folder's index first, so the timed lookups below find it cached.
  drav::library::load_library_shared(tree.project);
  const std::optional<fs::path> folder = tree.project;
  constexpr int kHits = 20000;
  const double hits = drav::bench::median_ms([&] {
    for (int i = 0; i < kHits; ++i) sink += drav::library::library_for_folder(folder)->items->size();
  }, 9);
  // Turns the milliseconds of one batch into microseconds per lookup: a 40 ms batch is 40 * 1000 /
  // 20000 = 2 us.
  const double hit_us = hits * 1e3 / kHits;
  std::printf("library_for_folder hit: %.3f us\n", hit_us);

  char f[128];
  std::snprintf(f, sizeof f, "%.2f ms", scan);
  bool met = report_target("cold library scan <= 50 ms", scan <= 50, f);
  std::snprintf(f, sizeof f, "%.2f ms beside %.2f ms of bare I/O, %.2fx", scan, bare, scan / bare);
  // &= does not short-circuit, so this goal is still reported after an earlier one was missed.
  met &= report_target("cold library scan <= 2x bare listing and reading", scan <= 2 * bare, f);
  std::snprintf(f, sizeof f, "%.3f us", hit_us);
  met &= report_target("library_for_folder hit <= 10 us", hit_us <= 10, f);
  return met && sink ? 0 : 1;
}
