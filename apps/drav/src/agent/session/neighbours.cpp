/*
 * Gathers the free functions that the session and other screens lean on: catalogue lookups, titles
 * and status texts, the account record, PDF opening and the relay probe. Most of them work only
 * from their arguments and fixed tables. The probe is the part with shared state:
 * start_relay_probe counts a thread in, probe_until_exit runs it and counts it out, and an exit
 * handler wakes and waits for those still counted. The answer travels back through the sender the
 * caller passed in, which poll reads on a later frame.
 */
#include "agent/neighbours.h"

#include "agent/harness/flags.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

#include <openssl/evp.h>
#include <openssl/ssl.h>

#include "agent/agent_session.h"
#include "agent/saved/conversation_file.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/state/model_catalogue.h"
#include "agent/relay_client/turn/run_status.h"
#include "drav/core/http_client.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/net_routes.h"
#include "drav/platform/wake_fd.h"
#include "settings/settings_store.h"

namespace drav::agent {

namespace {
// Kept as a function-local static so that it exists on first use, whatever the order in which
// other statics are built.
std::function<void(const std::filesystem::path&)>& pdf_opener() {
  static std::function<void(const std::filesystem::path&)> f;
  return f;
}
}  // namespace

// Three outcomes: blank or "auto" gives no id and is not retired; a name the catalogue finds gives
// that row's id; anything else gives no id and is marked retired, which lets the caller log it and
// fall back.
ModelPin resolve_model_pin(std::string_view pin) {
  const auto trimmed = core::trim(pin);
  if (trimmed.empty() || trimmed == "auto") return {};
  if (auto i = model_choice_index(trimmed)) return {std::string(MODEL_SPECS[*i].id), false};
  return {std::nullopt, true};
}

std::uint32_t context_window_for_model(const std::optional<std::string>& one_turn, const std::string& model) {
  // The model picked for one turn is tried before the session's own, and for each name ids are
  // tried before labels. A one-turn name the catalogue lacks does not end the search: the
  // session's model is looked up next.
  for (const auto* name : {one_turn ? &*one_turn : nullptr, &model}) {
    if (!name || name->empty()) continue;
    for (const auto& row : MODEL_SPECS)
      if (row.id == *name) return row.context_window;
    for (const auto& row : MODEL_SPECS)
      if (row.label == *name) return row.context_window;
  }
  // A model the catalogue lacks ("auto" before it chose) counts with the common window.
  return 200000;
}

std::optional<std::string> catalogue_id_for_display_name(std::string_view name) {
  for (const auto& row : MODEL_SPECS)
    if (row.label == name) return std::string(row.id);
  return std::nullopt;
}

HarnessFlags harness_flag(const settings::HarnessSettings& h) {
  const relay::HarnessFlags f = relay::harness_flag(h);
  // Filled by position, so this order must follow the order of the fields in HarnessFlags.
  return HarnessFlags{f.derive,  f.guards, f.compaction, f.settled,
                      f.prompts, f.tools,  f.events,     std::string(relay::harness_log_word(f.log))};
}

HarnessFlags current_harness_flags() { return harness_flag(settings::settings_snapshot()->harness); }

std::string new_conversation_title(std::string_view text) {
  const auto trimmed = core::trim(text);
  if (trimmed.empty()) return "New conversation";
  const auto head = core::truncate_chars(trimmed, 48);
  std::string title(core::trim(head));
  // The sizes are in bytes, but the test holds for any text: the head is shorter only when
  // something was cut. Exactly 48 characters get no ellipsis, 49 do.
  if (head.size() < trimmed.size()) title += "\xE2\x80\xA6";
  return title;
}

// Entries are matched by their text. With A done and B, C open before, and A, B done after, the
// result is B with ordinal 2 of 3.
std::vector<CompletedTodo> newly_completed_todos(const std::vector<TaskEntry>& before,
                                                 const std::vector<TaskEntry>& after) {
  std::vector<CompletedTodo> out;
  // With no earlier list there is nothing to compare against, so a first list that already holds
  // done entries reports none of them.
  if (before.empty()) return out;
  std::uint32_t ordinal = 0;
  for (const auto& e : after) {
    if (e.state != kTaskDone) continue;
    // Counts each done entry, including those done before and those new to the list, so the
    // ordinal is the place among all that are done and not among the reported ones.
    ++ordinal;
    for (const auto& p : before) {
      if (p.text != e.text) continue;
      if (p.state != kTaskDone) out.push_back({e.text, ordinal, static_cast<std::uint32_t>(after.size())});
      // The first entry with the same text decides; later duplicates in `before` are not looked
      // at.
      break;
    }
  }
  return out;
}

std::string mark_unfinished_summary(std::string text) {
  static constexpr std::string_view kMarks[] = {"\xE2\x9C\x93", "\xE2\x9C\x85", "\xE2\x9C\xA6", "\xE2\x9A\xA0",
                                                "\xE2\x9C\x97", "\xE2\x9A\xA1", "\xE2\x8F\xB9", "\xE2\x8F\xB1"};
  // A text that already carries a mark is returned as it is. The mark added below is itself in
  // this list, so a second call does not add another.
  for (auto m : kMarks)
    if (std::string_view(text).starts_with(m)) return text;
  for (std::string_view w : {"not sent", "cut off", "reached its limit", "is not finished"})
    if (text.find(w) != std::string::npos) return "\xE2\x9A\xA0 " + text;
  return text;
}

// No text for a turn that completed, so a caller can take any value as an ending worth telling.
std::optional<std::string> job_exit_text(const TurnEnding& ending) {
  if (ending.kind == TurnEnding::Completed) return std::nullopt;
  return task_end_text(ending);
}

std::string job_status_text(bool running, const std::optional<TurnEnding>& ending) {
  relay::RunSummary summary;
  summary.run_state = running ? relay::RunState::Running : relay::RunState::IdleDone;
  // While a turn runs, the ending still stored belongs to an earlier turn and is left out of the
  // summary.
  if (!running && ending) {
    switch (ending->kind) {
      case TurnEnding::Completed: summary.stop_reason = relay::job_stop::Completed{}; break;
      case TurnEnding::Stopped: summary.stop_reason = relay::job_stop::Cancelled{}; break;
      case TurnEnding::DeadlinePassed: summary.stop_reason = relay::job_stop::DeadlineExceeded{}; break;
      case TurnEnding::Failed:
        summary.run_state = relay::RunState::Failed;
        // A failure without a text leaves the stop reason unset; the Failed state alone tells of
        // it.
        if (!ending->text.empty()) summary.stop_reason = relay::job_stop::Error{ending->text};
        break;
      default:
        // The remaining kinds of ending have no stop reason of their own here: they are reported
        // as failed, with the wording of task_end_text as the error.
        summary.run_state = relay::RunState::Failed;
        summary.stop_reason = relay::job_stop::Error{task_end_text(*ending)};
        break;
    }
  }
  return relay::job_status_text(summary);
}

// Gives nothing if the request fails or the body is not a JSON object. A field that is absent or
// of the wrong type does not fail the record: texts become empty and numbers 0, so a 0 can also
// mean that the relay sent no number.
std::optional<AccountRecord> fetch_account_record() {
  auto body = relay::relay_request_text("/v1/me");
  if (!body) return std::nullopt;
  auto v = json::parse_value(*body);
  if (!v || !v->is_object()) return std::nullopt;
  AccountRecord r;
  auto text = [&](const char* k) -> std::string {
    auto it = v->find(k);
    return it != v->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  auto num = [&](const char* k) -> std::int64_t {
    auto it = v->find(k);
    return it != v->end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
  };
  if (auto it = v->find("auth_required"); it != v->end() && it->is_boolean()) r.requires_auth = it->get<bool>();
  r.role = text("role");
  r.email = text("email");
  r.remaining_today = num("remaining_today");
  r.daily_limit = num("daily_limit");
  r.used_today = num("used_today");
  return r;
}

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  // EVP_EncodeBlock writes four characters for every three bytes begun, and a closing NUL, which
  // is the extra byte. Five bytes need 4 * 2 + 1 = 9, and the returned length of 8 trims the NUL
  // off.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

void set_pdf_opener(std::function<void(const std::filesystem::path&)> opener) { pdf_opener() = std::move(opener); }

// True tells that the path passed the checks; an opener runs only if set_pdf_opener has stored
// one.
bool open_created_pdf(const std::filesystem::path& path) {
  // The path comes from the turn: only a real PDF file goes to the desktop's opener.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  if (core::to_lower(path.extension().string()) != ".pdf") return false;
  std::ifstream in(path, std::ios::binary);
  char head[5] = {};
  // A file shorter than five bytes fails the read and is refused like one with another header.
  if (!in.read(head, 5) || std::string_view(head, 5) != "%PDF-") return false;
  if (pdf_opener()) pdf_opener()(path);
  return true;
}

namespace {
std::function<Status(core::Sender<bool>)>& test_probe() {
  static std::function<Status(core::Sender<bool>)> probe;
  return probe;
}
}  // namespace

void set_relay_probe_for_tests(std::function<Status(core::Sender<bool>)> probe) { test_probe() = std::move(probe); }

// A probe still asking when the program ends would run into the statics' teardown: the exit
// wakes probes that are waiting between tries, which then give up, and waits a moment for
// them. The record is never freed, so it outlives that wait.
struct RunningProbes {
  // Guards `running` and `exiting`; `cv` is notified when either changes in a way a waiter cares
  // about.
  std::mutex m;
  std::condition_variable cv;
  int running = 0;
  bool exiting = false;
  // Raised at exit too, for a probe asleep on the network watch rather than on `cv`.
  std::optional<platform::WakeFd> exit_wake;
};

// Thrown from the timing callbacks to unwind out of probe_local_relay, and caught in
// probe_until_exit.
struct ProbeAbandoned {};

RunningProbes& running_probes() {
  static RunningProbes* probes = [] {
    auto* p = new RunningProbes;
    if (auto wake = platform::WakeFd::open()) p->exit_wake.emplace(std::move(*wake));
    // A probe asks through curl and OpenSSL, whose own exit handler frees OpenSSL's tables.
    // Exit handlers run in the reverse order of their registration, so OpenSSL is started
    // before this one is registered: the wait below then comes before OpenSSL's teardown.
    OPENSSL_init_ssl(0, nullptr);
    std::atexit([] {
      RunningProbes& r = running_probes();
      std::unique_lock lock(r.m);
      r.exiting = true;
      r.cv.notify_all();
      if (r.exit_wake) r.exit_wake->raise();
      // The wait gives up the mutex, so probes can take it to count themselves out. It ends at
      // zero, or after two seconds for a probe that is stuck in a request.
      r.cv.wait_for(lock, std::chrono::seconds(2), [&] { return r.running == 0; });
    });
    return p;
  }();
  return *probes;
}

void probe_until_exit(core::Sender<bool> tx, RunningProbes& probes) {
  relay::ProbeTiming timing;
  timing.sleep = [&probes](std::chrono::milliseconds d) {
    std::unique_lock lock(probes.m);
    // With a predicate, wait_for returns true only if `exiting` is set; an ordinary timeout
    // returns false and the probe goes on to its next try.
    if (probes.cv.wait_for(lock, d, [&] { return probes.exiting; })) throw ProbeAbandoned{};
  };
  // Offline, the window is left alone between tries: it sleeps until the network changes.
  if (probes.exit_wake) {
    timing.wait_for_change = [&probes, sleep = timing.sleep](platform::NetworkWatch* watch, std::chrono::milliseconds d) {
      if (!watch) {
        sleep(d);
        return false;
      }
      // Waits on the exit's descriptor as well, since a notify on `cv` does not reach a thread
      // that sleeps in the watch. `exiting` is then read under the lock to tell the exit from a
      // network change.
      const bool woke = watch->wait(d, probes.exit_wake->fd());
      std::lock_guard lock(probes.m);
      if (probes.exiting) throw ProbeAbandoned{};
      return woke;
    };
  }
  try {
    (void)tx.try_send(relay::probe_local_relay(timing));  // a window that stopped waiting has dropped the receiver
  } catch (const ProbeAbandoned&) {
  }
  core::release_thread_http();  // before the exit's wait may end
  std::lock_guard lock(probes.m);
  // The last step on the shared record: once the count reaches zero the exit handler may return
  // and teardown goes on.
  --probes.running;
  probes.cv.notify_all();
}

Status start_relay_probe(core::Sender<bool> tx) {
  if (test_probe()) return test_probe()(std::move(tx));
  RunningProbes& probes = running_probes();
  {
    std::lock_guard lock(probes.m);
    // Counted before the thread starts, so an exit at that moment already waits for it and the
    // thread's own decrement cannot come first. If the start fails, no thread will count itself
    // out, so it is undone below.
    ++probes.running;
  }
  auto started = core::spawn_named("relay-probe", [tx, &probes]() mutable { probe_until_exit(std::move(tx), probes); });
  if (!started) {
    std::lock_guard lock(probes.m);
    --probes.running;
  }
  return started;
}

}  // namespace drav::agent
