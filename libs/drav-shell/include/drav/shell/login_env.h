#pragma once
// The environment of the user's login shell (the PATH its profile sets up), captured once
// per run so children started from a desktop launch see it; and the home folder helpers.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace drav::shell {

using EnvMap = std::map<std::string, std::string>;

inline constexpr unsigned kMaxLoginEnvAttempts = 3;
inline constexpr std::chrono::milliseconds kLoginShellLimit{5000};

// The attempt rules around a capture step: at most three attempts, serialised, and a
// result stored once that never changes.
class LoginEnvCapture {
 public:
  using Step = std::function<std::optional<EnvMap>()>;
  using Sleep = std::function<void(std::chrono::milliseconds)>;

  explicit LoginEnvCapture(Step step, Sleep sleep = {});

  // True when a captured environment exists after the call.
  bool try_capture();
  // Attempt; on failure pause 2 s, 4 s, 6 s between the further attempts.
  void run_capture_thread();
  // The captured map, or nullptr while none exists.
  const EnvMap* captured() const { return captured_.load(std::memory_order_acquire); }
  unsigned attempts() const { return attempts_.load(); }

 private:
  Step step_;
  Sleep sleep_;
  std::mutex attempt_lock_;
  std::atomic<unsigned> attempts_{0};
  std::unique_ptr<EnvMap> storage_;
  std::atomic<const EnvMap*> captured_{nullptr};
};

// Reads NAME=value pairs (NUL-separated) after the first `marker`; drops PWD, OLDPWD,
// SHLVL and _, and the secrets DRAV_TOKEN and DRAV_API_KEY. Nullopt without the marker.
std::optional<EnvMap> parse_login_env_output(std::string_view output, std::string_view marker);
// The real capture step: the login shell prints a marker, then `env -0`.
std::optional<EnvMap> capture_login_shell_env(std::chrono::milliseconds limit = kLoginShellLimit);

// Process-wide capture through the real login shell.
LoginEnvCapture& login_env_capture();
// Replaces the process-wide capture (tests, or a program that starts no children).
void set_login_env_capture_step(LoginEnvCapture::Step step, LoginEnvCapture::Sleep sleep = {});

void start_env_capture();
bool try_capture_login_env();
// The captured map, or an empty one while none exists. Makes no attempt.
const EnvMap& captured_env();
std::optional<std::string> captured_env_var(std::string_view name);
// Makes the first attempt itself when none has been made yet.
std::optional<std::string> captured_path_var();
// For spawning: the same first attempt as captured_path_var, then the map.
const EnvMap& login_env_for_child();

std::optional<std::filesystem::path> home_dir();
// The path with the home folder written as "~".
std::string display_path(std::string_view path);
// The same for a folder drawn on every frame: kept per folder (on the calling thread) while
// HOME and USERPROFILE hold the same text, so showing it again allocates nothing.
const std::string& shown_path(const std::string& path);

}  // namespace drav::shell
