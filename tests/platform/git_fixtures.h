#pragma once
// A temp HOME with its own global git config, and a logging `git` first on PATH so tests can
// count how many git processes ran.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/proc_fixtures.h"

namespace drav::testing {

class GitSandbox {
 public:
  GitSandbox()
      : home_env_("HOME", dir_.path().string()),
        global_env_("GIT_CONFIG_GLOBAL", (dir_ / "gitconfig").string()),
        nosystem_env_("GIT_CONFIG_NOSYSTEM", "1"),
        path_env_("PATH", (dir_ / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")) {
    write_file(dir_ / "gitconfig",
               "[user]\n\tname = Test\n\temail = test@example.invalid\n[init]\n\tdefaultBranch = main\n"
               "[protocol \"file\"]\n\tallow = always\n");
    write_file(dir_ / "bin/git", "#!/bin/sh\necho \"$*\" >> '" + (dir_ / "spawns.log").string() +
                                     "'\nexec /usr/bin/git \"$@\"\n", 0755);
  }
  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& rel) const { return dir_ / rel; }

  // Runs real git (not through the logging wrapper); true on success.
  bool git(const std::filesystem::path& where, const std::string& args) const {
    std::string line = "cd '" + where.string() + "' && /usr/bin/git " + args + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
  }
  bool sh(const std::string& line) const { return std::system(line.c_str()) == 0; }

  std::size_t spawn_count() const {
    std::string log = read_file(dir_ / "spawns.log");
    std::size_t n = 0;
    for (char c : log) n += c == '\n';
    return n;
  }

 private:
  TempDir dir_;
  ScopedEnv home_env_, global_env_, nosystem_env_, path_env_;
};

}  // namespace drav::testing
