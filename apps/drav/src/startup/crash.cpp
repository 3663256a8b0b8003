/*
 * Turns panics and fatal signals into JSON note files in the user's data folder and, when a
 * reporter is active, turns panics into scrubbed events posted to a Sentry-protocol endpoint.
 * Panic hooks form a chain: an installer takes out the hook in place and keeps it as the one to
 * call next, so the hook installed last runs first. A panic leaves a per-thread record, which
 * take_last_panic hands out once, and outside a frame also a process-wide flag that keeps the
 * SIGABRT handler from writing a second note. The signal path shares the note writer and the
 * renderer check but sends no report.
 */
#include "startup/crash.h"

#include <dlfcn.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

#include "drav/core/http_client.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value.h"
#include "drav/core/redaction.h"
#include "drav/core/utf8.h"
#include "drav/platform/file_io.h"
#include "version.h"
#include "startup/renderer_choice.h"
#include "settings/data_dirs.h"

namespace drav::app {

namespace fs = std::filesystem;

namespace {

// The JSON shape of a note. Fatal signals carry the event "panic" too, because crash_note_text
// fills it in for both callers.
struct CrashNote {
  std::string event = "panic";
  std::string location;
  std::string message;
  std::string thread;
  std::string version;
};

// Built on first use and then shared. The strings are the keys in the file, so changing one
// changes the format of notes on disk.
const json::TypeDesc& note_desc() {
  static const json::TypeDesc d = json::record<CrashNote>("CrashNote")
                                      .field<&CrashNote::event>("event")
                                      .field<&CrashNote::location>("location")
                                      .field<&CrashNote::message>("message")
                                      .field<&CrashNote::thread>("thread")
                                      .field<&CrashNote::version>("version")
                                      .done();
  return d;
}

// Crash reports are off until DRAV_SENTRY_DSN names an endpoint: no address is built in.
constexpr std::string_view kBuiltInCrashAddress = "";

// Per thread, so a frame that catches a panic reads the record of its own thread and not one from
// a panic elsewhere.
thread_local std::optional<LastPanic> t_last_panic;

// Guards the pointer alone. Sending happens on a copy of it, outside the lock, so a slow endpoint
// does not hold up other users of the pointer.
std::mutex g_reporter_lock;
std::shared_ptr<CrashReporter> g_reporter;

std::string scrubbed(std::string_view s) { return core::redact_report_text(s, true).text; }

// A clock set before 1970 gives 0; casting the negative count would turn it into a huge number.
std::uint64_t unix_seconds() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
               .count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// Uses the low eight bits of each draw and writes two digits per byte: 0x3F becomes "3f", and 16
// bytes become 32 characters.
std::string random_hex(std::size_t bytes) {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    auto b = static_cast<unsigned>(rd()) & 0xFF;
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

// Unset and not valid UTF-8 both give nullopt. A variable that is set but empty gives an empty
// string, which crash_reports_allowed treats differently from unset.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !core::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::optional<LastPanic> take_last_panic() {
  auto p = std::move(t_last_panic);
  // A moved-from optional still counts as holding a value. Without the reset, a second call would
  // return a hollow record instead of nothing.
  t_last_panic.reset();
  return p;
}

fs::path crash_notes_dir() { return settings::user_data_root() / "crash"; }

// The message is scrubbed here, so callers pass it raw.
std::string crash_note_text(std::string_view location, std::string_view message, std::string_view thread) {
  CrashNote n{"panic", std::string(location), scrubbed(message), std::string(thread), std::string(version())};
  return json::write_text(note_desc(), &n, false);
}

std::optional<fs::path> write_crash_note_file(const fs::path& dir, std::uint64_t seconds, std::string_view text) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::nullopt;
  // A second panic in the same second gets a name of its own instead of replacing the first.
  for (int n = 1; n <= 1000; ++n) {
    std::string name = "crash-" + std::to_string(seconds) + (n == 1 ? "" : "-" + std::to_string(n)) + ".json";
    fs::path path = dir / name;
    // The call must create the file and refuse an existing one; the search for a free name rests
    // on that. Mode 0600 keeps the note to its owner.
    auto written = platform::write_new_file(path, text, 0600);
    if (written) return path;
    // Only a taken name is worth another try. Other errors, such as a full disk, end the search,
    // as does the thousandth taken name.
    if (written.error().kind != IoKind::AlreadyExists) return std::nullopt;
  }
  return std::nullopt;
}

namespace {
// Set by write_crash_note for a panic outside a frame and read by the signal handler when the
// abort that follows arrives.
std::atomic<bool> g_panic_noted{false};
}  // namespace

// The note goes to disk first, so it exists even if the renderer check or the report never
// finishes.
void write_crash_note(const PanicHook& previous, const PanicInfo& info) {
  std::string location = std::string(info.file) + ":" + std::to_string(info.line);
  std::string message = info.has_text ? std::string(info.message) : std::string();
  std::uint64_t seconds = unix_seconds();
  auto written = write_crash_note_file(crash_notes_dir(), seconds, crash_note_text(location, message, info.thread));
  bool renderer_fault = relaunch_after_renderer_crash(message, location) != RelaunchOutcome::NotRendererFault;
  // The seconds are those used for the file name, so a reader can work out which note belongs to
  // the record, apart from a "-2" style suffix.
  t_last_panic = LastPanic{written.has_value(), seconds, short_location(location), renderer_fault};
  // Outside a frame the panic aborts next.
  if (!frame_flag_cell()) g_panic_noted.store(true, std::memory_order_relaxed);
  // Inside a frame an ordinary panic is survivable: it is reported as handled and the chain stops
  // here. A renderer fault, or a panic outside a frame, goes on to the previous hook.
  if (!renderer_fault && frame_flag_cell()) {
    if (auto reporter = active_crash_reporter()) reporter->capture(build_panic_event(location, message, true));
    return;
  }
  if (previous) previous(info);
}

void install_crash_note_panic_hook() {
  auto previous = set_panic_hook(nullptr);
  set_panic_hook([previous](const PanicInfo& info) { write_crash_note(previous, info); });
}

namespace {

// SIGABRT is a failed assertion, std::terminate or a panic's end; SIGQUIT and SIGUSR1 end the
// process by default too, and none may end it silently.
constexpr std::array<int, 7> kFatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGQUIT, SIGUSR1};
// The most a fatal signal's note and renderer check may take before the process ends anyway:
// within 3 s of the signal, whatever the note waits on.
constexpr unsigned kFatalNoteSeconds = 2;

// Fixed texts: the line goes out before anything that could allocate or fail.
std::string_view fatal_signal_line(int sig) {
  // The numbers are spelled out and not formatted from sig, so a signal added to kFatalSignals
  // needs a case here or it gets the general line.
  switch (sig) {
    case SIGSEGV: return "Drav stopped: fatal signal 11 (Segmentation fault).\n";
    case SIGBUS: return "Drav stopped: fatal signal 7 (Bus error).\n";
    case SIGILL: return "Drav stopped: fatal signal 4 (Illegal instruction).\n";
    case SIGFPE: return "Drav stopped: fatal signal 8 (Floating-point exception).\n";
    case SIGABRT: return "Drav stopped: fatal signal 6 (Aborted).\n";
    case SIGQUIT: return "Drav stopped: fatal signal 3 (Quit).\n";
    case SIGUSR1: return "Drav stopped: fatal signal 10 (User defined signal 1).\n";
  }
  return "Drav stopped: fatal signal.\n";
}

void fatal_signal_handler(int sig, siginfo_t*, [[maybe_unused]] void* ctx) {
  // A start that dies never dies silently, whatever becomes of the note.
  const std::string_view said = fatal_signal_line(sig);
  // write() may be called from a signal handler, which buffered stdio may not. A failed write is
  // ignored, as the process is ending anyway.
  [[maybe_unused]] const auto n = ::write(STDERR_FILENO, said.data(), said.size());
  // What follows allocates and takes locks that the signalled thread may hold: should it hang
  // there, the alarm's default action still ends the process.
  ::signal(SIGALRM, SIG_DFL);
  ::alarm(kFatalNoteSeconds);
  // A panic's abort: its note and renderer check were made already.
  if (sig == SIGABRT && g_panic_noted.load(std::memory_order_relaxed)) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    // The signal is blocked while its own handler runs, so the raised one stays pending and takes
    // its default action on return. The raise at the end of the handler works the same way.
    return;
  }
  // Best effort on a broken process: the note, the renderer check, then the default action.
  std::string location = "unknown";
#if defined(__x86_64__)
  // Finds the loaded module that holds the interrupted instruction. The ":0" keeps the file:line
  // shape that panic locations have; with no match, the location stays "unknown".
  auto* uc = static_cast<ucontext_t*>(ctx);
  void* pc = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
  Dl_info dl{};
  if (::dladdr(pc, &dl) != 0 && dl.dli_fname != nullptr) location = std::string(dl.dli_fname) + ":0";
#endif
  std::string message = std::string("fatal signal ") + std::to_string(sig) + " (" + ::strsignal(sig) + ")";
  write_crash_note_file(crash_notes_dir(), unix_seconds(), crash_note_text(location, message, panic_thread_name()));
  // A quit or a user signal is sent from outside and finds the window wherever it waits (often in
  // the driver): no renderer fault, so no relaunch of a window its user just ended.
  if (sig != SIGQUIT && sig != SIGUSR1) relaunch_after_renderer_crash(message, location);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void install_fatal_signal_notes() {
  // Static because the kernel keeps using this memory after the function returns. It gives the
  // handler room to run when the normal stack has overflowed; sigaltstack sets it for the calling
  // thread.
  static std::array<char, 64 * 1024> alt_stack{};
  stack_t ss{};
  ss.ss_sp = alt_stack.data();
  ss.ss_size = alt_stack.size();
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = fatal_signal_handler;
  // SA_SIGINFO passes the context the handler reads the instruction address from, SA_ONSTACK
  // selects the alternate stack, and SA_RESETHAND restores the default action as the handler is
  // entered.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  // Nothing extra is blocked during the handler, so SIGALRM can still end one that hangs.
  sigemptyset(&sa.sa_mask);
  for (int s : kFatalSignals) ::sigaction(s, &sa, nullptr);
}

bool crash_reports_allowed(const std::optional<std::string>& dsn_env, const std::optional<std::string>& sentry_env,
                           std::string_view built_in) {
  // A set variable replaces the built-in address even when it is empty, so an empty
  // DRAV_SENTRY_DSN turns reports off.
  std::string address = dsn_env ? *dsn_env : std::string(built_in);
  // The switch beats any address. The words match exactly: "off" disables reports, "OFF" does not.
  if (sentry_env && (*sentry_env == "false" || *sentry_env == "off" || *sentry_env == "0")) return false;
  return !address.empty();
}

// Ignores the DRAV_SENTRY switch, so this alone does not tell whether reports may be sent.
std::string crash_report_address() {
  if (auto v = env_text("DRAV_SENTRY_DSN")) return *v;
  return std::string(kBuiltInCrashAddress);
}

bool crash_reports_enabled() {
  // Later changes to the environment have no effect on a running process.
  static const bool on = crash_reports_allowed(env_text("DRAV_SENTRY_DSN"), env_text("DRAV_SENTRY"),
                                               kBuiltInCrashAddress);
  return on;
}

json::Value build_panic_event(std::string_view location, std::string_view text, bool handled) {
  json::Value ev = json::Value::object();
  // The top message names only the place; the panic's own text goes into the exception value,
  // scrubbed.
  ev["message"] = "panicked at " + std::string(location);
  ev["level"] = handled ? "error" : "fatal";
  json::Value ex = json::Value::object();
  ex["type"] = "panic";
  ex["value"] = scrubbed(text);
  ex["mechanism"] = json::Value{{"handled", handled}, {"type", "panic"}};
  ev["exception"] = json::Value{{"values", json::Value::array({ex})}};
  return ev;
}

json::Value scrub_exception(const json::Value& exception) {
  json::Value out = json::Value::object();
  if (!exception.is_object()) return out;
  // Works by allow-list: a field not named here, such as a stack trace, is dropped.
  for (const char* key : {"type", "value"}) {
    if (auto it = exception.find(key); it != exception.end())
      out[key] = it->is_string() ? json::Value(scrubbed(it->get<std::string>())) : *it;
  }
  if (auto it = exception.find("mechanism"); it != exception.end()) out["mechanism"] = *it;
  return out;
}

json::Value scrub_crash_event(const json::Value& event) {
  json::Value out = json::Value::object();
  if (!event.is_object()) return out;
  // These are copied as they are. A new event field must be added to one of these lists or it
  // never leaves the process.
  for (const char* key : {"event_id", "timestamp", "level", "platform", "sdk"})
    if (auto it = event.find(key); it != event.end()) out[key] = *it;
  for (const char* key : {"message", "release", "environment"}) {
    // A value that is not a string is turned into JSON text first, so it is scrubbed as well and
    // the result is a string.
    if (auto it = event.find(key); it != event.end())
      out[key] = it->is_string() ? json::Value(scrubbed(it->get<std::string>())) : json::Value(scrubbed(it->dump()));
  }
  // An exception object without a "values" array still yields an empty list; an exception that is
  // not an object is left out.
  if (auto it = event.find("exception"); it != event.end() && it->is_object()) {
    json::Value values = json::Value::array();
    if (auto v = it->find("values"); v != it->end() && v->is_array())
      for (const auto& e : *v) values.push_back(scrub_exception(e));
    out["exception"] = json::Value{{"values", values}};
  }
  if (auto it = event.find("tags"); it != event.end() && it->is_object()) {
    json::Value tags = json::Value::object();
    // A tag set under any other name is dropped before sending.
    for (const char* key : {"os", "arch", "renderer"})
      if (auto t = it->find(key); t != it->end() && t->is_string()) tags[key] = scrubbed(t->get<std::string>());
    out["tags"] = tags;
  }
  return out;
}

// Example: after the scheme, "k:s@host/a/7" gives key "k", host "host", path "/a" and project "7",
// so the endpoint ends in "host/a/api/7/envelope/".
std::optional<SentryDsn> parse_sentry_dsn(std::string_view dsn) {
  auto scheme_end = dsn.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::string_view scheme = dsn.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = dsn.substr(scheme_end + 3);
  auto at = rest.find('@');
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  std::string_view key = rest.substr(0, at);
  // The part after a colon is a secret key from the older DSN form; the request needs just the
  // public one.
  if (auto colon = key.find(':'); colon != std::string_view::npos) key = key.substr(0, colon);
  rest = rest.substr(at + 1);
  auto slash = rest.rfind('/');
  // Rejects a missing slash, an empty host (slash at 0) and an empty project (slash at the end).
  if (slash == std::string_view::npos || slash == 0 || slash + 1 >= rest.size()) return std::nullopt;
  std::string_view host = rest.substr(0, rest.find('/'));
  // The host ends at the first slash, which is never after the last one, so the length cannot drop
  // below zero. With a single slash the path is empty.
  std::string_view path = rest.substr(host.size(), slash - host.size());
  std::string_view project = rest.substr(slash + 1);
  if (host.empty() || project.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return SentryDsn{std::string(scheme) + "://" + std::string(host) + std::string(path) + "/api/" +
                       std::string(project) + "/envelope/",
                   std::string(key), std::string(dsn)};
}

CrashReporter::CrashReporter(SentryDsn dsn, CrashReportOptions options)
    : dsn_(std::move(dsn)), options_(std::move(options)) {}

// tags_ has no lock, so tags belong before the reporter is shared between threads.
void CrashReporter::set_tag(std::string name, std::string value) { tags_[std::move(name)] = std::move(value); }

bool CrashReporter::capture(json::Value event) {
  // The same id must appear in the event and in the envelope header.
  std::string event_id = random_hex(16);
  event["event_id"] = event_id;
  // Seconds with a millisecond fraction: 1500 ms becomes 1.5.
  event["timestamp"] = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count()) /
                       1000.0;
  event["platform"] = "native";
  event["sdk"] = json::Value{{"name", "drav.crash"}, {"version", std::string(version())}};
  event["release"] = options_.release;
  event["environment"] = options_.environment;
  json::Value tags = json::Value::object();
  for (const auto& [k, v] : tags_) tags[k] = v;
  event["tags"] = tags;
  // Scrubbing comes after all fields are filled, so release, environment and tags pass through it
  // too.
  std::string body = scrub_crash_event(event).dump();
  // An envelope is a header line, an item header line and the payload. The length counts the
  // payload's bytes without the final newline, so body must not change after this.
  std::string envelope = json::Value{{"event_id", event_id}, {"dsn", dsn_.text}}.dump() + "\n" +
                         json::Value{{"type", "event"}, {"length", body.size()}}.dump() + "\n" + body + "\n";
  core::HttpRequest req;
  req.method = "POST";
  req.url = dsn_.endpoint;
  req.body = std::move(envelope);
  req.total_timeout = std::chrono::seconds(5);
  req.connect_timeout = std::chrono::seconds(5);
  req.headers = {{"Content-Type", "application/x-sentry-envelope"},
                 {"X-Sentry-Auth", "Sentry sentry_version=7, sentry_key=" + dsn_.public_key +
                                       ", sentry_client=drav.crash/" + std::string(version())}};
  auto res = core::shared_http_client().send(req);
  return res && res->status >= 200 && res->status < 300;
}

std::shared_ptr<CrashReporter> active_crash_reporter() {
  // Returns a shared owner, so a reporter replaced during a send lives until that send ends.
  std::lock_guard g(g_reporter_lock);
  return g_reporter;
}

void set_active_crash_reporter(std::shared_ptr<CrashReporter> reporter) {
  std::lock_guard g(g_reporter_lock);
  g_reporter = std::move(reporter);
}

// Belongs behind write_crash_note, so installed before it: a panic handled inside a frame then
// stops there and is sent once. The other way round it would be sent here as fatal and again as
// handled.
void install_crash_report_panic_capture() {
  auto previous = set_panic_hook(nullptr);
  set_panic_hook([previous](const PanicInfo& info) {
    if (auto reporter = active_crash_reporter()) {
      std::string location = std::string(info.file) + ":" + std::to_string(info.line);
      reporter->capture(build_panic_event(location, info.has_text ? info.message : "non-text panic payload", false));
    }
    if (previous) previous(info);
  });
}

}  // namespace drav::app
