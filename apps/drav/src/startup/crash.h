#pragma once
// Crash notes for every panic, and crash reports to a Sentry-protocol endpoint.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/json/value_fwd.h"
#include "drav/core/panic.h"

namespace drav::app {

// What the frame firewall learns about the last panic on its thread.
struct LastPanic {
  bool note_written = false;
  std::uint64_t seconds = 0;
  std::string site;
  bool renderer_fault = false;
};
std::optional<LastPanic> take_last_panic();

std::filesystem::path crash_notes_dir();

// The note's one-line JSON text.
std::string crash_note_text(std::string_view location, std::string_view message, std::string_view thread);
// Creates "crash-<S>.json", or "crash-<S>-2.json", "-3", … when that name is taken.
std::optional<std::filesystem::path> write_crash_note_file(const std::filesystem::path& dir, std::uint64_t seconds,
                                                           std::string_view text);

// The panic hook: note, renderer fallback, per-thread record, then reporting or `previous`.
void write_crash_note(const PanicHook& previous, const PanicInfo& info);
// Installs write_crash_note in front of the hook in place now.
void install_crash_note_panic_hook();
// Fatal signals write a note and run the renderer check, then take their default action.
void install_fatal_signal_notes();

// The crash-report switch, computed once; the rule itself is `crash_reports_allowed`.
bool crash_reports_enabled();
bool crash_reports_allowed(const std::optional<std::string>& dsn_env, const std::optional<std::string>& sentry_env,
                           std::string_view built_in);
std::string crash_report_address();

// Report building and the before-send scrub, over free JSON values.
json::Value build_panic_event(std::string_view location, std::string_view text, bool handled);
json::Value scrub_crash_event(const json::Value& event);
json::Value scrub_exception(const json::Value& exception);

struct SentryDsn {
  std::string endpoint;  // <scheme>://<host>[:port]/api/<project>/envelope/
  std::string public_key;
  std::string text;
};
std::optional<SentryDsn> parse_sentry_dsn(std::string_view dsn);

struct CrashReportOptions {
  std::string release;
  std::string environment;
};

// A small Sentry-protocol client: events go through scrub_crash_event and are sent
// synchronously (5 s limit), so a report leaves before the process aborts.
class CrashReporter {
 public:
  CrashReporter(SentryDsn dsn, CrashReportOptions options);
  void set_tag(std::string name, std::string value);
  // Fills the client's fields, scrubs, sends; false when the endpoint did not take it.
  bool capture(json::Value event);
  const SentryDsn& dsn() const { return dsn_; }

 private:
  SentryDsn dsn_;
  CrashReportOptions options_;
  std::map<std::string, std::string> tags_;
};

// The process's active client, while start-up holds its guard.
std::shared_ptr<CrashReporter> active_crash_reporter();
void set_active_crash_reporter(std::shared_ptr<CrashReporter> reporter);
// Installs the client's own panic capture (fatal, unhandled) in front of the current hook.
void install_crash_report_panic_capture();

}  // namespace drav::app
