#include "support/temp_home.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "agent/context/session_context.h"
#include "settings/settings_store.h"
#include "startup/env_probe.h"

extern char** environ;

namespace drav::test {

namespace {

std::filesystem::path make_temp_dir(const char* prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  // Canonical, so tests compare paths the program resolves itself.
  return std::filesystem::canonical(tmpl);
}

// An environment probe or a session-context worker the test set off starts its commands with
// the environment; it must not read it while a variable is changed or put back.
void wait_for_environment_readers() {
  EXPECT_TRUE(agent::testing::wait_session_context_workers(std::chrono::seconds(30)))
      << "session-context workers still running";
  EXPECT_TRUE(app::testing::wait_env_probes(std::chrono::seconds(30))) << "environment probes still running";
}

}  // namespace

TempHome::TempHome() : root_(make_temp_dir("drav-home-")) {
  std::vector<std::string> drav_vars;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    if (kv.starts_with("DRAV_")) drav_vars.emplace_back(kv.substr(0, kv.find('=')));
  }
  for (const auto& name : drav_vars) unset_env(name);

  std::filesystem::create_directories(data_home());
  std::filesystem::create_directories(app_data());
  set_env("HOME", root_.string());
  set_env("XDG_DATA_HOME", data_home().string());
  set_env("APPDATA", app_data().string());
  set_env("USERPROFILE", root_.string());
  set_env("XDG_CONFIG_HOME", (root_ / ".config").string());
  set_env("XDG_CACHE_HOME", (root_ / ".cache").string());
  set_env("XDG_STATE_HOME", (root_ / ".local" / "state").string());
  unset_env("LOCALAPPDATA");
  // Work a test starts without a relay of its own (a job count poll, say) must not leave the
  // machine: the closed discard port on loopback refuses at once.
  set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
  // Likewise the update check every window start runs.
  set_env("DRAV_UPDATE_API", "http://127.0.0.1:9/release.json");
}

TempHome::~TempHome() {
  // A settings commit still on its way would bring the folder back after it is removed.
  settings::flush_settings_writes();
  wait_for_environment_readers();
  // Put variables back in reverse order, so a name saved twice ends with its
  // first (original) value.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::filesystem::path TempHome::data_home() const { return root_ / ".local" / "share"; }
std::filesystem::path TempHome::app_data() const { return root_ / "AppData" / "Roaming"; }

void TempHome::remember(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
}

void TempHome::set_env(const std::string& name, const std::string& value) {
  wait_for_environment_readers();
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void TempHome::unset_env(const std::string& name) {
  wait_for_environment_readers();
  remember(name);
  ::unsetenv(name.c_str());
}

TempDir::TempDir() : path_(make_temp_dir("drav-test-")) {}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void touch_file(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

}  // namespace drav::test
