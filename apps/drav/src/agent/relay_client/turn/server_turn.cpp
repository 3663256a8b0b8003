/*
 * Runs one agent turn over a channel to the relay, from opening the channel to telling the pane
 * how the turn ended. The worker body calls run_server_turn, which either reports why no turn
 * could start or hands the open channel to server_turn_loop. The loop prepares the journal and the
 * turn start, then pumps frames: the tool runner answers requests while the observer updates a
 * ServerTurnState. Runner and state share one tally and one journal cell, so the closing log line,
 * journal entries and pane events are written only after the pump returns.
 */
#include "agent/relay_client/turn/server_turn.h"

#include <deque>
#include <exception>

#include "agent/harness/flags.h"
#include "agent/mcp/provider_keys.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/channel/relay_reach.h"
#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "settings/session.h"

namespace drav::relay {
namespace {

using agent::AgentEvent;
namespace ev = agent::event;

// A pane that closed has dropped its end; the turn runs on without an audience.
void send_event(agent::EventSender& events, AgentEvent e) { (void)events.send(std::move(e)); }

constexpr std::string_view kLostConnection =
    "Lost the connection to Drav's server in the middle of this turn. What finished is kept above; send your "
    "message again to continue.";

// Why no turn was started. Six values mirror TurnChannelError::Kind through cause_of; Url and
// OlderRelay are decided in run_server_turn, before connecting and after a successful connect.
enum class FallbackCause { Url, Tls, Scheme, BadRequest, Connect, Refused, Handshake, OlderRelay };

struct Fallback {
  FallbackCause cause;
  std::uint16_t status = 0;                 // Refused
  std::optional<std::uint32_t> announced;   // OlderRelay
};

// The word that goes into the log line. Url, Scheme and BadRequest share "url", so the log can't
// tell those three apart.
std::string_view fallback_word(FallbackCause c) {
  switch (c) {
    case FallbackCause::Url:
    case FallbackCause::Scheme:
    case FallbackCause::BadRequest: return "url";
    case FallbackCause::Tls: return "tls";
    case FallbackCause::Connect: return "connect";
    case FallbackCause::Refused: return "refused";
    case FallbackCause::Handshake: return "handshake";
    case FallbackCause::OlderRelay: return "older_relay";
  }
  return "url";
}

// Gives a clause that report_fallback sets between "couldn't run this turn: " and a full stop, so
// each text starts in lower case and has no closing period. A refusal with status 503 reads "it
// refused the turn channel (503)", while 401 gets the sign-in wording.
std::string fallback_reason(const Fallback& f) {
  switch (f.cause) {
    case FallbackCause::Url: return "its address is not one Drav can open a turn channel to";
    case FallbackCause::Refused:
      if (f.status == 401) return "you are not signed in to it";
      return "it refused the turn channel (" + std::to_string(f.status) + ")";
    case FallbackCause::OlderRelay:
      // A relay that announced 22 is named with that number, being below kLowestRelayProtocol
      // (23); one that announced nothing gets the general sentence.
      if (f.announced) {
        return "it speaks an older version of the turn protocol (" + std::to_string(*f.announced) + ")";
      }
      return "it does not run agent turns for this version of Drav yet";
    default: return "the turn channel could not be opened; check your connection";
  }
}

FallbackCause cause_of(TurnChannelError::Kind k) {
  switch (k) {
    case TurnChannelError::Kind::Tls: return FallbackCause::Tls;
    case TurnChannelError::Kind::Scheme: return FallbackCause::Scheme;
    case TurnChannelError::Kind::BadRequest: return FallbackCause::BadRequest;
    case TurnChannelError::Kind::Connect: return FallbackCause::Connect;
    case TurnChannelError::Kind::Refused: return FallbackCause::Refused;
    case TurnChannelError::Kind::Handshake: return FallbackCause::Handshake;
  }
  return FallbackCause::Connect;
}

void report_fallback(const Fallback& f, agent::EventSender& events) {
  // The JSON is put together without escaping, which holds only because fallback_word returns
  // fixed plain words. Free text such as the reason must not be added this way.
  std::string line = R"({"event":"server_turn_fallback","why":")";
  line += fallback_word(f.cause);
  line += "\"}";
  core::write_log_line(std::move(line));
  std::string text = "Drav's server couldn't run this turn: " + fallback_reason(f) + ". Send your message again to retry.";
  // Status 401 goes out as SignInNeeded instead of a plain failure, so the pane can tell a missing
  // sign-in from other refusals.
  if (f.cause == FallbackCause::Refused && f.status == 401) send_event(events, ev::SignInNeeded{std::move(text)});
  else send_event(events, ev::TurnFailed{std::move(text)});
}

}  // namespace

// Maps one status to the pane events it stands for, in sending order. It takes the status by value
// so that texts can be moved out. The result may be empty for a kind with no branch here, and
// LeakRefused gives two events.
std::vector<AgentEvent> status_events(Status s) {
  std::vector<AgentEvent> out;
  std::visit(
      [&](auto& st) {
        using T = std::decay_t<decltype(st)>;
        if constexpr (std::is_same_v<T, status::Router>) {
          out.emplace_back(ev::RouterPicked{std::move(st.model)});
        } else if constexpr (std::is_same_v<T, status::Meta>) {
          out.emplace_back(ev::ModelServed{std::move(st.model)});
        } else if constexpr (std::is_same_v<T, status::Billing>) {
          out.emplace_back(ev::BillingSubject{st.subject});
        } else if constexpr (std::is_same_v<T, status::MemoryRecalled>) {
          out.emplace_back(ev::MemoriesRecalled{std::move(st.items)});
        } else if constexpr (std::is_same_v<T, status::MemorySaved>) {
          out.emplace_back(ev::MemoriesSaved{st.count});
        } else if constexpr (std::is_same_v<T, status::PlanMode>) {
          out.emplace_back(ev::PlanModeChanged{st.on});
        } else if constexpr (std::is_same_v<T, status::Calibration>) {
          out.emplace_back(ev::TokenRatio{st.ratio()});
        } else if constexpr (std::is_same_v<T, status::Notice>) {
          out.emplace_back(ev::RelayNotice{std::move(st.message)});
        } else if constexpr (std::is_same_v<T, status::Refusal>) {
          // The HTTP status picks the event: 401, 402 and 429 each have their own, and any other,
          // such as 500, becomes TurnFailed. ServerTurnState's account_problem is set by the first
          // three when they pass through the observer.
          if (st.http == 401) out.emplace_back(ev::SignInNeeded{std::move(st.message)});
          else if (st.http == 402) out.emplace_back(ev::CreditsExhausted{std::move(st.message)});
          else if (st.http == 429) out.emplace_back(ev::RateLimited{std::move(st.message)});
          else out.emplace_back(ev::TurnFailed{std::move(st.message)});
        } else if constexpr (std::is_same_v<T, status::Steered>) {
          out.emplace_back(ev::SteerTaken{std::move(st.text)});
        } else if constexpr (std::is_same_v<T, status::Compacted>) {
          out.emplace_back(ev::Compacted{st.rows, st.saved_tokens});
        } else if constexpr (std::is_same_v<T, status::ToolsSize>) {
          out.emplace_back(ev::ToolsSize{st.chars});
        } else if constexpr (std::is_same_v<T, status::LeakRefused>) {
          // A refused call never runs, so its start and its Denied finish are emitted together;
          // the card would otherwise have no ending. The title has the same wording as
          // kFinalAnswerTitle in the frame observer.
          out.emplace_back(ev::ToolStarted{"Not available \xE2\x80\x94 writing the final answer", std::move(st.tool)});
          out.emplace_back(ev::ToolFinished{ToolOutcome::Denied});
        }
      },
      s);
  return out;
}

ChannelTimeouts server_turn_timeouts() { return ChannelTimeouts{10000, 90000, 10, 30000}; }

std::string relay_capacity_message(std::optional<std::string> text) {
  // Only an absent text selects the fixed message; a present but empty string is returned as it
  // is.
  if (text) return std::move(*text);
  return "Drav is at capacity right now \xE2\x80\x94 that's us, not your account. Wait a few seconds and send it "
         "again.";
}

std::string_view end_reason_word(const EndReason& r) { return json::word_of(r); }

// An exception escaping a thread's entry function would call std::terminate and take the whole
// program down, hence the catch-all after the std::exception handler.
void server_turn_thread_main(ServerTurnJob job) {
  try {
    // Read ahead of the call below, which moves the request: the order in which arguments are
    // evaluated is unspecified.
    const std::uint8_t plan_pending = job.request.plan_pending;
    run_server_turn(std::move(job.request), plan_pending, std::move(job.events));
  } catch (const std::exception&) {
    // Unwinding has dropped the channel (joining its I/O thread) and the sender. The text
    // may quote conversation content, so only the fact is logged.
    core::write_log_line(R"({"event":"server_turn_fault","why":"exception"})");
  } catch (...) {
    core::write_log_line(R"({"event":"server_turn_fault","why":"unknown"})");
  }
}

// Makes a single attempt. Each early return has sent exactly one fallback report, and a turn that
// gets past the checks leaves its reporting to server_turn_loop.
void run_server_turn(TurnRequest request, std::uint8_t plan_pending, agent::EventSender events) {
  auto url = turn_channel_url(relay_base_url());
  if (!url) {
    report_fallback({FallbackCause::Url, 0, std::nullopt}, events);
    return;
  }
  // Status 101 is HTTP's "Switching Protocols", the answer of an accepted upgrade. Failures other
  // than Refused and Connect, such as a TLS error, tell the pill nothing and leave it alone.
  auto channel = connect_turn_channel(*url, settings::relay_token(), server_turn_timeouts());
  // The footer's relay pill follows what this turn met: an answer to the upgrade (taken or
  // refused), or no way to the relay at all.
  if (channel) note_relay_answered(101);
  else if (channel.error().kind == TurnChannelError::Kind::Refused) note_relay_answered(channel.error().status);
  else if (channel.error().kind == TurnChannelError::Kind::Connect) note_relay_unreachable();
  if (!channel) {
    report_fallback({cause_of(channel.error().kind), channel.error().status, std::nullopt}, events);
    return;
  }
  // Copied out first because the channel is moved away below, while the report still needs the
  // number.
  const auto announced = channel->relay_protocol;
  // Having no announced protocol counts as too old. The channel is moved into a block-scoped local
  // so that it is destroyed before the pane hears of the fallback, not at the end of the function.
  if (!announced || *announced < kLowestRelayProtocol) {
    { TurnChannel dropped = std::move(*channel); }
    report_fallback({FallbackCause::OlderRelay, 0, announced}, events);
    return;
  }
  server_turn_loop(std::move(request), plan_pending, std::move(events), std::move(*channel));
}

// ---- the loop ----

namespace {

// Both "shadow" and "live" turn journal mirroring on; any other log setting leaves it off.
bool mirroring_mode(const settings::HarnessSettings& h) { return h.log == "shadow" || h.log == "live"; }

// Writes one log line of numbers plus the ending's kind name. Nothing is escaped, so message texts
// carried by an ending must stay out. The "legs" value is the raw count, 0 when no TurnCost event
// arrived.
void write_turn_line(const LoopResult& r, std::uint32_t legs) {
  std::string line = R"({"ending":")";
  line += end_reason_word(r.ending);
  line += R"(","event":"server_turn","frames_in":)" + std::to_string(r.stats.frames_in);
  line += R"(,"frames_out":)" + std::to_string(r.stats.frames_out);
  line += R"(,"legs":)" + std::to_string(legs);
  line += R"(,"max_silence_ms":)" + std::to_string(r.stats.max_silence_ms);
  line += R"(,"pings":)" + std::to_string(r.stats.pongs) + "}";
  core::write_log_line(std::move(line));
}

// Clamped before the cast to unsigned: if b were 10 ms before a, the count of -10 would otherwise
// wrap to a huge number instead of giving 0.
std::uint64_t millis_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count()));
}

// Turns the ending into the pane's closing events. Superseded sends nothing, and neither does a
// Blocked ending whose account problem the pane already knows about.
void report_ending(ServerTurnState& st, const TurnToolRunner& runner, const EndReason& ending) {
  auto& events = st.events;
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, end_reason::Completed>) {
          // The final history is sent and stored before the TurnCompleted below, so whoever reacts
          // to completion already has the whole conversation.
          send_event(events, ev::HistoryReplaced{st.messages});
          st.messages_cell->store(st.turn_key, st.messages);
          agent::TurnStats s;
          const auto now = std::chrono::steady_clock::now();
          // Durations use the steady clock, which setting the system time doesn't disturb; only
          // ended_at_s needs wall-clock time. Without any answer or reasoning text,
          // first_output_ms keeps its default.
          if (st.first_output_at) s.first_output_ms = millis_between(st.turn_started_at, *st.first_output_at);
          s.total_ms = millis_between(st.turn_started_at, now);
          const auto since = std::chrono::system_clock::now().time_since_epoch();
          s.ended_at_s = since.count() < 0 ? 0 : static_cast<std::uint64_t>(
                                                     std::chrono::duration_cast<std::chrono::seconds>(since).count());
          // The cost arrives as an event of its own and may be missing, in which case the token
          // and credit fields keep their defaults.
          if (st.turn_cost) {
            s.input_tokens = st.turn_cost->input_tokens;
            s.output_tokens = st.turn_cost->output_tokens;
            s.cached_input_tokens = st.turn_cost->cached_input_tokens;
            s.credits_milli = st.turn_cost->credits_milli;
          }
          // st.legs is filled only from a TurnCost event, so a completed turn without one would
          // show 0 legs; it is reported as 1.
          s.legs = std::max<std::uint32_t>(1, st.legs);
          s.calls_announced = st.calls_announced;
          s.tools_run = runner.state.tally->tools_run;
          s.tools_failed = runner.state.tally->tools_failed;
          s.tools_denied = runner.state.tally->tools_denied;
          s.questions_asked = runner.state.tally->questions_asked;
          s.synthesis_seen = st.synthesis_seen;
          s.model_label = st.model_label;
          s.route_text = st.route_text;
          send_event(events, ev::TurnCompleted{std::move(s)});
        } else if constexpr (std::is_same_v<T, end_reason::Aborted>) {
          if (e.cause == AbortCause::User) send_event(events, ev::TurnStopped{});
          else send_event(events, ev::TurnFailed{std::string(kLostConnection)});
        } else if constexpr (std::is_same_v<T, end_reason::Blocked>) {
          // The observer has already forwarded a sign-in, credits or rate-limit event in this
          // turn, and a second message for the same cause would only repeat it.
          if (st.account_problem) return;
          switch (e.blocked) {
            case BlockKind::Question:
            case BlockKind::Deadline:
              send_event(events, ev::TurnFailed{"A question waited past its limit, so Drav's server ended the turn. "
                                                "Send your answer as a new message to continue."});
              break;
            case BlockKind::CreditsExhausted:
              send_event(events, ev::CreditsExhausted{
                                     "No hosted AI credits available for this account. Add your own provider key in "
                                     "Settings \xE2\x86\x92 AI to keep using the agent free, or buy an add-on pack in "
                                     "Settings \xE2\x86\x92 Billing on a paid plan."});
              break;
            case BlockKind::RateLimited: send_event(events, ev::TurnFailed{relay_capacity_message()}); break;
          }
        } else if constexpr (std::is_same_v<T, end_reason::Error>) {
          // Two error codes have events of their own; any other code keeps the server's message
          // under TurnFailed.
          if (e.code == "unauthorized") send_event(events, ev::SignInNeeded{e.message});
          else if (e.code == "context_exceeded") send_event(events, ev::ContextOverflow{e.message});
          else send_event(events, ev::TurnFailed{e.message});
        } else if constexpr (std::is_same_v<T, end_reason::MaxTokens>) {
          send_event(events, ev::TurnFailed{"agent exceeded the tool-call round limit"});
        } else if constexpr (std::is_same_v<T, end_reason::Interrupted>) {
          send_event(events, ev::TurnStopped{});
        } else if constexpr (std::is_same_v<T, end_reason::Superseded>) {
        } else if constexpr (std::is_same_v<T, end_reason::Disconnected>) {
          send_event(events, ev::TurnFailed{std::string(kLostConnection)});
        } else if constexpr (std::is_same_v<T, end_reason::ApprovalExpired>) {
          send_event(events, ev::TurnFailed{"A request for your approval waited past its limit, so Drav's server "
                                            "ended the turn. Send your message again to continue."});
        } else if constexpr (std::is_same_v<T, end_reason::ProtocolMismatch>) {
          send_event(events, ev::TurnFailed{"This version of Drav and Drav's server no longer speak the same turn "
                                            "protocol. Update Drav to continue."});
        }
      },
      ending);
}

// The tools' view of the turn. A pane's turn has a person to ask.
ToolCallContext tool_call_context(const TurnRequest& r) {
  ToolCallContext c;
  c.turn_id = r.turn_id;
  c.model = r.model;
  c.cwd = r.cwd;
  c.conversation_id = r.conversation_id;
  if (r.remote_target) c.remote = RemoteTarget{*r.remote_target, r.remote_args};
  c.tool_allow = r.tool_allow;
  // The flags are shared handles, not copied values, so a change made to them during the turn is
  // visible to the tools. A null handle leaves the context's default in place.
  if (r.plan_mode) c.plan_mode = r.plan_mode;
  if (r.cancel) c.cancelled = r.cancel;
  c.auto_approve_edits = r.auto_approve_edits;
  c.auto_approve_commands = r.auto_approve_commands;
  c.autonomous = r.autonomous;
  c.memory_enabled = r.memory_enabled;
  c.readonly_unasked = r.readonly_unasked;
  c.auto_pinned = r.auto_pinned;
  // As the turn start reports them: a variable set for this process counts for its tools too.
  c.harness = resolved_harness_settings(r.harness);
  c.hardening_pinned = true;
  c.tool_role = r.tool_role;
  return c;
}

}  // namespace

// The order of the setup matters: the journal decides which gestures and rows the turn start
// carries, and whether mirroring stays on, before the start frame and the state are built.
void server_turn_loop(TurnRequest request, std::uint8_t plan_pending, agent::EventSender events,
                      TurnChannel channel) {
  auto cell = std::make_shared<JournalCell>(request.journal_path, request.journal_listener);
  // This is what the settings ask for; the record window read from the journal may still switch it
  // off below.
  cell->mirroring = mirroring_mode(request.harness);
  RecordWindow window;
  window.mirroring = false;
  std::vector<JournalLine> lines;
  if (cell->mirroring) {
    cell->journal.ensure_open();
    // A gesture leaves the request only once the journal has it in its file; the rest
    // travel in the turn start.
    std::deque<SettledEvent> queue(request.settled_gestures.begin(), request.settled_gestures.end());
    journal_settled_gestures(cell->journal, queue);
    // Whatever is left in the queue did not reach the journal's file and goes back into the
    // request, so build_turn_start can still deliver it. With three gestures and two journaled,
    // one remains.
    request.settled_gestures.assign(queue.begin(), queue.end());
    if (auto* w = cell->journal.writer()) lines = w->lines;
    window = turn_record_window(lines);
    // The cell is shared with the runner and is copied into st.mirroring later, so the window's
    // verdict has to be stored before either is set up.
    cell->mirroring = window.mirroring;
  }
  // When mirroring is off, or the journal has no writer, the list is empty and the number is
  // derived from no lines at all.
  const std::uint64_t turn = next_turn_number(lines);
  auto keys = agent::mcp::saved_provider_keys();
  TurnContext context = gather_turn_context(request, std::move(window.rows), turn, plan_pending != 0, std::move(keys));
  context.previous_end = std::move(window.previous_end);
  // The request is passed on without being moved, because the state, the runner and the flags
  // below still read from it.
  ClientFrame start = build_turn_start(request, std::move(context));

  ServerTurnState st;
  st.events = events;
  // The starting history must be in place before the first frame: observed rows give their
  // position as an index into this list.
  st.messages = request.messages;
  st.conversation_id = request.conversation_id;
  st.turn_key = request.turn_key;
  st.allowed_tools = request.tool_allow;
  st.journal = cell;
  st.plan_mode = request.plan_mode;
  // A caller that passes no cell gets a private one, so on_rows and report_ending can store
  // without a null check.
  st.messages_cell = request.messages_cell ? request.messages_cell : std::make_shared<agent::FinalHistoryCell>();
  st.mirroring = cell->mirroring;
  st.structured_events = request.harness.events;
  st.hide_answered_questions = request.autonomous && !request.harness.settled;

  TurnToolRunner runner(tool_call_context(request), cell, events);
  // Replaces the state's default tally with the runner's own. card_for looks there to see which
  // calls the runner handled, so with separate tallies it would make cards for those as well.
  st.runner_record = runner.state.tally;
  // TurnFlags promises a cancel flag that is always present, so a request without one gets a fresh
  // flag here.
  TurnFlags flags{request.cancel ? request.cancel : agent::make_flag(), request.plan_mode, request.fast_forward,
                  request.steer};
  // The observer holds st by reference. That is sound because pump_turn_channel runs within this
  // function and st outlives the call.
  FrameObserver observer = [&st](ObservedItem item) { on_server_frame(st, std::move(item)); };

  LoopResult result = pump_turn_channel(channel, std::move(start), runner, flags, observer);

  // The runner's batch is closed before the tally is read for the completion statistics in
  // report_ending.
  end_tool_batch(runner.state);
  write_turn_line(result, st.legs);
  // The ending is journaled ahead of the cost, and both ahead of the pane's closing events. The
  // cost is recorded here because the observer only keeps it in the state.
  cell->journal.record_end_reason(to_journal_end(result.ending));
  if (st.turn_cost) {
    const auto& c = *st.turn_cost;
    cell->journal.record_cost(
        TurnCostTotals{c.legs, c.input_tokens, c.output_tokens, c.cached_input_tokens, c.credits_milli, c.complete});
  }
  report_ending(st, runner, result.ending);
}

}  // namespace drav::relay
