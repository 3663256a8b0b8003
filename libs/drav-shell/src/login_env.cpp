/*
 * Runs the user's login shell to learn its environment, keeps the result for the life of the
 * process and hands it to child commands. A LoginEnvCapture makes a limited number of attempts,
 * either on a background thread or on the first spawn that needs the variables, and publishes one
 * map that readers then use without the attempt lock. The process-wide instance sits behind a lock
 * and is never destroyed, so references and pointers to it stay valid. The remaining functions
 * find the home folder and shorten paths under it to a tilde.
 */
#include "drav/shell/login_env.h"

#include <strings.h>

#include <cstdlib>
#include <optional>
#include <thread>
#include <unordered_map>

#include "drav/core/thread.h"
#include "drav/core/utf8.h"
#include "drav/platform/login_shell.h"
#include "drav/platform/process_tree.h"

namespace drav::shell {
namespace {

// A variable's value when set and valid UTF-8.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !core::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void default_sleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

// Assembled from pieces so the script text itself never contains it.
constexpr std::string_view kMarker = "__DRAV_LOGIN_ENV_BEGIN__";
// The marker separates whatever the profile printed from the variables, and env -0 ends each entry
// with a NUL so values may contain newlines.
constexpr std::string_view kScript = "printf '%s%s' __DRAV_LOGIN_ENV_ BEGIN__; exec env -0";

std::mutex& global_lock() {
  static std::mutex m;
  return m;
}
// Never freed: the capture thread may still be running the login shell when the program's
// statics are torn down.
std::unique_ptr<LoginEnvCapture>& global_slot() {
  static auto* slot = new std::unique_ptr<LoginEnvCapture>;
  return *slot;
}

}  // namespace

LoginEnvCapture::LoginEnvCapture(Step step, Sleep sleep)
    : step_(std::move(step)), sleep_(sleep ? std::move(sleep) : Sleep(default_sleep)) {}

// Returns true once a map exists. The lock is held while the step runs, so concurrent callers wait
// for that attempt instead of starting a second shell.
bool LoginEnvCapture::try_capture() {
  if (captured()) return true;
  std::lock_guard lock(attempt_lock_);
  // Another thread may have finished the capture while this one waited for the lock.
  if (captured()) return true;
  if (attempts_.load() < kMaxLoginEnvAttempts) {
    // Counted before the step runs, so failures use up the limit too and login_env_for_child can
    // see that an attempt is under way.
    attempts_.fetch_add(1);
    std::optional<EnvMap> got = step_ ? step_() : std::nullopt;
    if (got) {
      storage_ = std::make_unique<EnvMap>(std::move(*got));
      // The pointer is stored only after the map is complete. Later calls return early, so the map
      // is not replaced and references to it stay good.
      captured_.store(storage_.get(), std::memory_order_release);
    }
  }
  return captured() != nullptr;
}

void LoginEnvCapture::run_capture_thread() {
  static constexpr std::chrono::milliseconds kPauses[] = {std::chrono::milliseconds(2000),
                                                          std::chrono::milliseconds(4000),
                                                          std::chrono::milliseconds(6000)};
  // The first attempt is immediate, the second follows a 2 second pause and the third a 4 second
  // one; success ends the loop.
  for (auto pause : kPauses) {
    if (try_capture()) return;
    sleep_(pause);
  }
}

std::optional<EnvMap> parse_login_env_output(std::string_view output, std::string_view marker) {
  // No marker means the script did not get to run, which counts as a failed capture and not as an
  // empty environment.
  std::size_t at = output.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = output.substr(at + marker.size());
  EnvMap env;
  while (!rest.empty()) {
    std::size_t end = rest.find('\0');
    std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    std::size_t eq = entry.find('=');
    // Skips entries with no name or no equals sign. Only the first sign splits, so B=x=y gives B
    // the value x=y.
    if (eq == 0 || eq == std::string_view::npos) continue;
    std::string_view name = entry.substr(0, eq);
    // These describe the capturing shell itself, not the pane that would receive them.
    if (name == "PWD" || name == "OLDPWD" || name == "SHLVL" || name == "_") continue;
    // A profile exporting these must not hand them to every pane command.
    if (same_name_ignoring_case(name, "DRAV_TOKEN") || same_name_ignoring_case(name, "DRAV_API_KEY")) continue;
    // The capture's own owner mark: a pane's shell given it would end with its owner's watch.
    if (name == platform::kOwnerMarkVariable) continue;
    // When a name repeats, the last value wins.
    env.insert_or_assign(std::string(name), std::string(entry.substr(eq + 1)));
  }
  return env;
}

std::optional<EnvMap> capture_login_shell_env(std::chrono::milliseconds limit) {
  auto out = platform::run_login_shell(platform::login_shell_program(), kScript, limit);
  if (!out) return std::nullopt;
  return parse_login_env_output(*out, kMarker);
}

LoginEnvCapture& login_env_capture() {
  std::lock_guard lock(global_lock());
  auto& slot = global_slot();
  // Created on first use, unless set_login_env_capture_step has already put one in place.
  if (!slot) slot = std::make_unique<LoginEnvCapture>([] { return capture_login_shell_env(); });
  return *slot;
}

void set_login_env_capture_step(LoginEnvCapture::Step step, LoginEnvCapture::Sleep sleep) {
  std::lock_guard lock(global_lock());
  // A thread of the capture being replaced may still hold it.
  (void)global_slot().release();
  global_slot() = std::make_unique<LoginEnvCapture>(std::move(step), std::move(sleep));
}

void start_env_capture() {
  // The thread can hold a plain pointer because captures are not freed, even when replaced.
  LoginEnvCapture* capture = &login_env_capture();
  // No thread: spawning makes its own first attempt instead.
  (void)core::spawn_named("drav-login-env", [capture] { capture->run_capture_thread(); });
}

bool try_capture_login_env() { return login_env_capture().try_capture(); }

const EnvMap& captured_env() {
  static const EnvMap kEmpty;
  const EnvMap* env = login_env_capture().captured();
  return env ? *env : kEmpty;
}

// Only looks at what is already captured; unlike captured_path_var it does not start a login
// shell.
std::optional<std::string> captured_env_var(std::string_view name) {
  const EnvMap* env = login_env_capture().captured();
  if (!env) return std::nullopt;
  auto it = env->find(std::string(name));
  if (it == env->end()) return std::nullopt;
  return it->second;
}

const EnvMap& login_env_for_child() {
  LoginEnvCapture& capture = login_env_capture();
  // Runs the shell here only if no attempt has begun. With one already under way it does not wait,
  // and the child gets an empty map.
  if (!capture.captured() && capture.attempts() == 0) capture.try_capture();
  return captured_env();
}

std::optional<std::string> captured_path_var() {
  const EnvMap& env = login_env_for_child();
  auto it = env.find("PATH");
  if (it == env.end()) return std::nullopt;
  return it->second;
}

std::optional<std::filesystem::path> home_dir() {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    auto value = env_text(name);
    if (!value || value->empty()) continue;
    std::error_code ec;
    // The error_code overload makes an unreadable or missing folder count as not a directory
    // instead of throwing.
    if (std::filesystem::is_directory(*value, ec)) return std::filesystem::path(*value);
  }
  return std::nullopt;
}

// The reference points into a per-thread memo that a later call may clear, so copy the text to
// keep it past the next call.
const std::string& shown_path(const std::string& path) {
  struct Memo {
    std::optional<std::string> home, profile;
    std::unordered_map<std::string, std::string> shown;
  };
  thread_local Memo memo;
  // An unset variable and an empty one count as different.
  auto same = [](const std::optional<std::string>& kept, const char* now) {
    return kept.has_value() == (now != nullptr) && (!now || *kept == now);
  };
  const char* home = std::getenv("HOME");
  const char* profile = std::getenv("USERPROFILE");
  // A new home changes every answer; a window that visits many folders keeps a bounded set.
  if (!same(memo.home, home) || !same(memo.profile, profile) || memo.shown.size() > 256) {
    memo.shown.clear();
    memo.home = home ? std::optional<std::string>(home) : std::nullopt;
    memo.profile = profile ? std::optional<std::string>(profile) : std::nullopt;
  }
  auto it = memo.shown.find(path);
  if (it == memo.shown.end()) it = memo.shown.emplace(path, display_path(path)).first;
  return it->second;
}

std::string display_path(std::string_view path) {
  std::string home;
  if (auto h = env_text("HOME")) {
    home = *h;
  } else if (auto up = env_text("USERPROFILE")) {
    home = *up;
  }
  // Home counts only as a whole folder: "/home/ann" abbreviates "/home/ann/x", never "/home/anna".
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // With a home of / every absolute path would be abbreviated, so such paths are shown in full.
  if (home.empty() || home == "/") return std::string(path);
  if (path.size() >= home.size() && path.compare(0, home.size(), home) == 0 &&
      (path.size() == home.size() || path[home.size()] == '/')) {
    // For home /home/ann, /home/ann becomes ~ and /home/ann/x becomes ~/x.
    return "~" + std::string(path.substr(home.size()));
  }
  return std::string(path);
}

}  // namespace drav::shell
