// The environment probe runs its version commands side by side; the comparators run the same
// commands (the probe's own list: the login shell, the tool table, docker, git, clippy, those
// found on PATH) one after another through /bin/sh, and each alone. The probe should take
// about as long as its slowest command, not the sum: the target is the slowest + 100 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "drav/platform/login_shell.h"
#include "startup/env_probe.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool on_path(const std::string& name) {
  return std::system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}

// What the probe runs here: for each tool the first program name found, as the probe picks it.
std::vector<std::string> probe_commands() {
  struct Tool {
    std::vector<std::string> programs;
    std::string args;
  };
  const std::vector<Tool> tools = {
      {{"node"}, "--version"},  {{"bun"}, "--version"},   {{"python", "python3"}, "--version"},
      {{"go"}, "version"},      {{"rustc"}, "--version"}, {{"java"}, "-version"},
      {{"ruby"}, "--version"},  {{"php"}, "--version"},   {{"dotnet"}, "--version"},
      {{"npm"}, "--version"},   {{"pnpm"}, "--version"},  {{"yarn"}, "--version"},
      {{"pip", "pip3"}, "--version"}, {{"uv"}, "--version"}, {{"cargo"}, "--version"},
      {{"docker"}, "version --format '{{.Server.Version}}'"}, {{"git"}, "--version"}};
  std::vector<std::string> out{drav::platform::login_shell_program() + " --version"};
  for (const auto& t : tools)
    for (const auto& p : t.programs)
      if (on_path(p)) {
        out.push_back(p + " " + t.args);
        break;
      }
  if (on_path("cargo-clippy") && on_path("cargo")) out.push_back("cargo clippy --version");
  return out;
}

double ms_of(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

double run_alone(const std::string& command) {
  const auto t0 = Clock::now();
  const std::string line = "/bin/sh -c \"" + command + "\" </dev/null >/dev/null 2>&1";
  (void)std::system(line.c_str());
  return ms_of(t0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
  constexpr int kRuns = 5;
  const fs::path folder = fs::temp_directory_path();
  (void)drav::app::make_probe_context(folder);  // the one-time login-shell capture is not the probe's cost
  const std::vector<std::string> commands = probe_commands();

  std::vector<double> probe, serial;
  std::vector<std::vector<double>> alone(commands.size());
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = Clock::now();
    auto ctx = drav::app::make_probe_context(folder);
    auto facts = drav::app::probe_environment(folder, ctx);
    probe.push_back(ms_of(t0));
    t0 = Clock::now();
    for (std::size_t c = 0; c < commands.size(); ++c) alone[c].push_back(run_alone(commands[c]));
    serial.push_back(ms_of(t0));
  }
  double slowest = 0;
  std::string slowest_name;
  for (std::size_t c = 0; c < commands.size(); ++c)
    if (median(alone[c]) > slowest) {
      slowest = median(alone[c]);
      slowest_name = commands[c];
    }
  std::printf("env_probe median of %d: probe %.0f ms, the same %zu commands one by one %.0f ms, slowest alone %.0f ms (%s)\n",
              kRuns, median(probe), commands.size(), median(serial), slowest, slowest_name.c_str());
  const bool met = median(probe) <= slowest + 100;
  std::printf("env_probe target <= slowest command + 100 ms (%.0f ms): %s\n", slowest + 100, met ? "met" : "missed");
  return 0;
}
