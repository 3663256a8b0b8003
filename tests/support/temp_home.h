#pragma once
// A fresh, empty home for one test: HOME, XDG_DATA_HOME, APPDATA (and the
// other per-user folders) point into a new temporary folder, every DRAV_*
// variable is cleared, and all of it is put back when the fixture ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace drav::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // The temporary folder; HOME points here.
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& home() const { return root_; }
  std::filesystem::path data_home() const;  // XDG_DATA_HOME
  std::filesystem::path app_data() const;   // APPDATA

  // Sets a variable for the fixture's lifetime (restored like the others), once no worker
  // that starts commands with the environment runs.
  void set_env(const std::string& name, const std::string& value);
  void unset_env(const std::string& name);

 private:
  void remember(const std::string& name);

  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// gtest fixture form: `TEST_F(MySuite, ...)` with `class MySuite : public TempHomeTest {}`.
class TempHomeTest : public ::testing::Test {
 protected:
  TempHome temp_home_;
  const std::filesystem::path& home() const { return temp_home_.home(); }
};

// A fresh temporary folder removed at scope end (no environment changes).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// Creates the file with the one character "x", making its folders first.
void touch_file(const std::filesystem::path& path);

}  // namespace drav::test
