/*
 * Limits save-failure notices to one per file name until that file is written again. The names
 * already told sit in one set behind a mutex, since writes may come from different threads. A
 * failure adds its name and goes on to the toast only if the name was new; a success erases it.
 */
#include "settings/unsaved_files.h"

#include <atomic>
#include <mutex>
#include <set>

#include "drav/platform/opener.h"

namespace drav::settings {
namespace {

struct Told {
  std::mutex mu;
  std::set<std::string, std::less<>> files;
};

Told& told() {
  static auto* t = new Told;  // the settings writer may still run at exit
  return *t;
}

std::atomic<void (*)()> g_wake{nullptr};

}  // namespace


std::string unsaved_file_notice(const std::filesystem::path& file, const core::WriteFailure& failure) {
  return "Couldn't save " + file.filename().string() + " (" + core::write_failure_cause(file, failure) +
         ") \u2014 the change holds for now and is saved with the next one.";
}

void note_file_saved(std::string_view file_name) {
  Told& t = told();
  std::lock_guard lock(t.mu);
  if (auto it = t.files.find(file_name); it != t.files.end()) t.files.erase(it);
}

void note_file_unsaved(const std::filesystem::path& file, const core::WriteFailure& failure) {
  Told& t = told();
  {
    std::lock_guard lock(t.mu);
    if (!t.files.emplace(file.filename().string()).second) return;
  }
  // Runs with the lock released, so a slow toast or wake callback can't hold up another writer,
  // and a callback may record a file itself.
  platform::push_toast(unsaved_file_notice(file, failure));
  if (auto* wake = g_wake.load()) wake();
}

void set_unsaved_file_wake(void (*wake)()) { g_wake.store(wake); }

namespace testing {
void reset_unsaved_files() {
  Told& t = told();
  std::lock_guard lock(t.mu);
  t.files.clear();
}
}  // namespace testing

}  // namespace drav::settings
