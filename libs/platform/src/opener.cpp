/*
 * Starts an external program on a path from a worker thread and turns a failed start or a bad exit
 * status into one line of text for the caller's toast callback. Both public entry points make the
 * display name on the calling thread, then go through start_opener to run_opener; they differ in
 * whether the path itself or its folder is opened. Apart from that, a process-wide list under a
 * mutex keeps notices between push_toast and take_toasts; run_opener uses only the callback.
 */
#include "drav/platform/opener.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "drav/core/thread.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"

namespace drav::platform {
namespace {

struct ToastList {
  std::mutex lock;
  std::vector<std::string> items;
  // Set when an append failed while holding the lock: the list may be half-written, so later
  // notices are dropped and takes come back empty.
  bool broken = false;
};

ToastList& toast_list() {
  // Allocated once and never freed, so a thread still running during exit can take the lock.
  static ToastList* list = new ToastList();
  return *list;
}

}  // namespace

void push_toast(std::string text) {
  auto& l = toast_list();
  std::lock_guard g(l.lock);
  if (l.broken) return;
  try {
    l.items.push_back(std::move(text));
  } catch (...) {
    l.broken = true;
  }
}

std::vector<std::string> take_toasts() {
  auto& l = toast_list();
  std::lock_guard g(l.lock);
  if (l.broken) return {};
  // The swap leaves an empty list behind, so each notice is handed out once, oldest first.
  return std::exchange(l.items, {});
}

// Puts the list in the state a failed append leaves; nothing resets the flag, so it lasts as long
// as the process.
void mark_toast_list_broken() {
  auto& l = toast_list();
  std::lock_guard g(l.lock);
  l.broken = true;
}

bool toast_list_broken() {
  auto& l = toast_list();
  std::lock_guard g(l.lock);
  return l.broken;
}

std::optional<std::string> open_with_system_opener(std::string_view target, std::string_view program,
                                                   const OpenerOutcome& outcome, bool accept_any_exit_status) {
  // Checked before the status, which run_opener leaves unfilled when the start failed;
  // accept_any_exit_status therefore never hides a start error.
  if (outcome.start_error)
    return "Couldn't open " + std::string(target) + " — " + std::string(program) + " could not run (" +
           outcome.start_error->message + ")";
  if (accept_any_exit_status || outcome.status.success()) return std::nullopt;
  return "Couldn't open " + std::string(target) + " — " + std::string(program) + " could not run (exit status " +
         std::to_string(outcome.status.code()) + ")";
}

std::string reveal_display_text(const std::filesystem::path& path) {
  std::string text = path.native();
  // A trailing separator does not hide the last component ("proj/" names proj).
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::filesystem::path trimmed(text);
  auto name = trimmed.filename().native();
  // "/" keeps its slash above and has no filename, and "a/.." ends in a name that tells the user
  // nothing, so both are shown as the whole path.
  if (name.empty() || name == "." || name == "..") return core::from_utf8_lossy(path.native());
  return core::from_utf8_lossy(name);
}

bool external_open_disabled() {
  const char* v = std::getenv("DRAV_DISABLE_EXTERNAL_OPEN");
  if (v == nullptr) return false;
  std::string_view s(v);
  if (!core::is_valid_utf8(s)) return false;
  // A blank value counts as unset, but "0" turns opening off like any other visible text.
  return s.find_first_not_of(" \t\n\v\f\r") != std::string_view::npos;
}

// A file gives its folder: "/home/a/x.txt" becomes "/home/a". A bare "x.txt" has an empty parent
// and comes back unchanged. Lookup errors count as "not a directory" instead of throwing.
std::filesystem::path file_manager_target(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return path;
  auto parent = path.parent_path();
  if (!parent.empty() && std::filesystem::is_directory(parent, ec)) return parent;
  return path;
}

namespace {

void run_opener(const std::filesystem::path& target, const std::string& display, const std::string& program,
                const ToastFn& toast) {
  auto cmd = scrubbed_command(program);
  cmd.arg(target.native());
  OpenerOutcome outcome;
  auto out = cmd.output();
  if (out) outcome.status = out->status;
  else outcome.start_error = out.error();
  // xdg-open's exit status means something (1-4 are failures), unlike the one it stands for.
  if (auto text = open_with_system_opener(display, program, outcome, false); text && toast) toast(std::move(*text));
}

// Runs `work` on its own thread, unless external opening is off or no thread can start.
void start_opener(const std::string& display, const ToastFn& toast, std::function<void()> work) {
  // A refusal or a failed thread start calls toast on the caller's thread, while run_opener calls
  // it on the worker, so the callback must work on both.
  if (external_open_disabled()) {
    if (toast) toast("Not opening " + display + " — external opening is turned off (DRAV_DISABLE_EXTERNAL_OPEN)");
    return;
  }
  if (auto started = core::spawn_named("drav-opener", std::move(work)); !started && toast)
    toast("Couldn't open " + display + " — " + kFileManagerProgram + " could not run (" +
          std::generic_category().message(started.error().os_code) + ")");
}

}  // namespace

void reveal_worker(std::filesystem::path path, std::string display, std::string program, const ToastFn& toast) {
  run_opener(file_manager_target(path), display, program, toast);
}

void reveal_in_file_manager(const std::filesystem::path& path, ToastFn toast) {
  std::string display = reveal_display_text(path);
  // Captured by copy, because the caller's path may be gone before the thread runs.
  start_opener(display, toast, [path, display, toast] { reveal_worker(path, display, kFileManagerProgram, toast); });
}

void open_with_default_app(const std::filesystem::path& path, ToastFn toast) {
  std::string display = reveal_display_text(path);
  // Absolute, so a name that begins with "-" cannot reach the opener as an option.
  std::error_code ec;
  // Resolved before the thread starts, so a later change of working directory does not alter the
  // target.
  std::filesystem::path target = std::filesystem::absolute(path, ec);
  if (ec) target = path;
  start_opener(display, toast,
               [target, display, toast] { run_opener(target, display, kFileManagerProgram, toast); });
}

}  // namespace drav::platform
