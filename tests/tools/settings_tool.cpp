// Test-only front end to the settings store.
//   settings_tool write-defaults   commit the default record (writes settings.json)
//   settings_tool path             print where settings.json lives
//   settings_tool show             print the record as the store loads it
//   settings_tool commit-loop N    commit N changing records (a writer for kill tests)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "settings/settings_store.h"

using namespace drav::settings;

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "write-defaults") {
    commit_settings(default_settings());
    flush_settings_writes();
    return 0;
  }
  if (cmd == "path") {
    std::printf("%s\n", settings_file_path(default_settings()).c_str());
    return 0;
  }
  if (cmd == "show") {
    std::printf("%s\n", write_settings_text(load_settings_file()).c_str());
    return 0;
  }
  if (cmd == "commit-loop" && argc > 2) {
    const long n = std::strtol(argv[2], nullptr, 10);
    DravSettings s = default_settings();
    for (long i = 0; i < n; ++i) {
      s.max_blocks = static_cast<std::uint64_t>(i);
      s.keybindings["action_" + std::to_string(i % 50)] = "ctrl+" + std::to_string(i);
      commit_settings(s);
    }
    flush_settings_writes();
    return 0;
  }
  std::fprintf(stderr, "usage: settings_tool write-defaults|path|show|commit-loop N\n");
  return 2;
}
