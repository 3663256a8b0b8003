/*
 * Gives settings tests a home folder and environment of their own, so they do not touch the
 * user's. TempHome is the fixture base that derives paths inside a temporary home and reads and
 * writes whole files there; EnvGuard separately saves a fixed list of variables when built and
 * puts them back when destroyed.
 */
#pragma once
// Environment fixtures of the settings tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "support/temp_home.h"

namespace drav::settings::test {

class EnvGuard {
 public:
  EnvGuard() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      // An empty optional marks a variable that was not set, so the destructor removes it instead
      // of setting it to an empty string.
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  static void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
  static void unset(const char* name) { ::unsetenv(name); }

  static constexpr const char* kNames[] = {"HOME", "XDG_DATA_HOME", "APPDATA", "USERPROFILE",
                                           "DRAV_TOKEN", "DRAV_API_KEY", "DRAV_RELAY_URL"};

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh temporary home (HOME, XDG_DATA_HOME, APPDATA, USERPROFILE inside it, DRAV_*
// cleared); the data root is HOME/.local/share/drav and the configuration folder
// APPDATA/drav/config.
class TempHome : public ::testing::Test {
 protected:
  // A derived fixture with its own SetUp has to call this one, or home_ stays empty.
  void SetUp() override { home_ = temp_home_.root(); }

  std::filesystem::path data_root() const { return temp_home_.data_home() / "drav"; }
  std::filesystem::path config() const { return temp_home_.app_data() / "drav" / "config"; }

  // Restored when the test ends.
  void set_env(const std::string& name, const std::string& value) { temp_home_.set_env(name, value); }
  void unset_env(const std::string& name) { temp_home_.unset_env(name); }

  static void write(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    // The unnamed stream closes at the end of the statement, so the bytes can be read once write
    // returns.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::optional<std::string> read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // No value means the file could not be opened; an empty file gives an empty string.
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  drav::test::TempHome temp_home_;
  std::filesystem::path home_;
};

}  // namespace drav::settings::test
