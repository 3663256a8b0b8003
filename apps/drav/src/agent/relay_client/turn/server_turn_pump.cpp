// The pump of a turn over the relay channel: sends the start, answers tool calls and flag
// changes, and forwards what the relay says until the turn ends. Kept apart from the turn's
// set-up and reporting in server_turn.cpp, whose compile it halves.
#include "agent/relay_client/turn/server_turn.h"

namespace drav::relay {
namespace {

using agent::AgentEvent;
namespace ev = agent::event;

// False means the outbound side took nothing. pump_turn_channel relies on this for the start frame
// and skips its loop; frames sent later go through post_frame, which ignores it.
bool send_frame(TurnChannel& channel, ClientFrame f) {
  return channel.outbound.send(OutboundItem(std::move(f))).has_value();
}

// For frames sent mid-turn: a closed outbound means the I/O thread has ended, and the pump
// learns that from the inbound side.
void post_frame(TurnChannel& channel, ClientFrame f) { (void)send_frame(channel, std::move(f)); }

}  // namespace

// Keeps the id of the request, so the relay can match this failure to the call it is waiting on,
// and puts the reason into the text.
ToolResult unreadable_tool_result(const UnreadableToolRequest& req) {
  ToolResult r;
  r.id = req.id;
  r.outcome = ToolOutcome::Failed;
  r.content = "<tool request could not be read: " + req.reason + ">";
  return r;
}

namespace {

// State of one turn, made and used within a single pump_turn_channel call. It holds references to
// the channel, runner, flags and observer, so all four must outlive it.
struct Pump {
  Pump(TurnChannel& c, TurnToolRunner& r, const TurnFlags& f, const FrameObserver& o)
      : channel(c), runner(r), flags(f), observer(o) {}
  TurnChannel& channel;
  TurnToolRunner& runner;
  const TurnFlags& flags;
  const FrameObserver& observer;
  // Keeps Cancel to one per turn, although the cancel flag is looked at on each pass of the loop
  // and again around tool requests.
  bool cancel_sent = false;
  // The value the relay was last told. It is seeded from the start frame, so plan mode already on
  // at the start is not sent twice; last_fast_forward starts false, so that flag, if already set,
  // goes out on the first pass.
  bool last_plan_mode = false;
  bool last_fast_forward = false;
  // Compared with steers_acknowledged when the loop ends; the difference is what the steering cell
  // is asked to reclaim.
  std::uint64_t steers_sent = 0;
  std::uint64_t steers_acknowledged = 0;
  std::uint64_t unreadable = 0;
  // A copy of the newest assistant message, since the event itself is moved on to the observer.
  // Tool requests that follow it are given its text and calls as their site.
  std::optional<se::AssistantMessage> last_assistant;

  bool cancelled() const { return agent::flag_set(flags.cancel); }

  void send_cancel_once() {
    if (cancel_sent) return;
    cancel_sent = true;
    post_frame(channel, client::Cancel{});
  }

  // Compares each flag with the value last sent, so a flag switched on and off again between two
  // calls sends nothing. A flag the session does not offer is null and is skipped.
  void send_flag_changes() {
    if (flags.plan_mode) {
      const bool on = agent::flag_set(flags.plan_mode);
      if (on != last_plan_mode) {
        last_plan_mode = on;
        post_frame(channel, client::PlanMode{on});
      }
    }
    if (flags.fast_forward) {
      const bool on = agent::flag_set(flags.fast_forward);
      if (on != last_fast_forward) {
        last_fast_forward = on;
        post_frame(channel, client::FastForward{on});
      }
    }
  }

  void forward(AgentEvent e) { observer(ObservedItem(std::move(e))); }

  // Runs the tool on the pump's own thread, so no inbound frame is read until it returns. Flag
  // changes and a waiting steer are posted ahead of the result, so the relay has them before it
  // gets the answer it waits for.
  void on_tool_request(const ToolRequest& req) {
    ToolCallSite site;
    site.conn = &channel;
    site.id = req.id;
    if (last_assistant) site.message = SiteMessage{last_assistant->text, last_assistant->calls};
    ToolResult result = turn_tool_runner(runner, req, site);
    send_flag_changes();
    // The cancel flag may be set while the tool runs, after on_frame has checked it. A denial is
    // then replaced by Cancel; a denial without a cancel is still sent as a normal result.
    if (result.outcome == ToolOutcome::Denied && cancelled()) {
      send_cancel_once();
      return;
    }
    if (flags.steer) {
      if (auto text = flags.steer->dispatch_follow_up(flags.cancel)) {
        post_frame(channel, client::Steer{std::move(*text)});
        ++steers_sent;
      }
    }
    post_frame(channel, std::move(result));
  }

  // The relay waits for an answer to every request it sent, readable or not.
  void on_unreadable_tool_request(const UnreadableToolRequest& req) {
    // Unreadable requests do not pass through on_frame, so the cancel check is made again here.
    if (cancelled()) {
      send_cancel_once();
      return;
    }
    post_frame(channel, unreadable_tool_result(req));
  }

  // Looks at the status through pointers first and hands it to status_events last, because that
  // call moves it away.
  void on_status(Status s) {
    if (auto* r = std::get_if<status::Router>(&s)) observer(ObservedItem(observed::RouteText{r->reason}));
    if (auto* st = std::get_if<status::Steered>(&s)) {
      // With a count of 3, the loop below drops two steers and the session pops the third; a count
      // of 0 or 1 drops none.
      steers_acknowledged += st->count;
      // The session pops one more itself when it handles SteerTaken.
      if (flags.steer)
        for (std::uint32_t i = 1; i < st->count; ++i) flags.steer->drop_oldest_steering();
    }
    for (auto& e : status_events(std::move(s))) forward(std::move(e));
  }

  // Handles one frame; the ending when it ends the turn.
  std::optional<EndReason> on_frame(ServerFrame f) {
    const bool request = f.kind() == FrameKind::ToolRequest || f.kind() == FrameKind::ApprovalRequest ||
                         f.kind() == FrameKind::AskRequest;
    // After a cancel the three request kinds get Cancel in place of an answer. Other frames are
    // still handled, so late text and rows reach the observer and TurnEnd can still close the
    // turn.
    if (request && cancelled()) {
      send_cancel_once();
      return std::nullopt;
    }
    switch (f.kind()) {
      case FrameKind::ToolRequest: on_tool_request(std::get<ToolRequest>(f)); break;
      case FrameKind::ApprovalRequest:
        post_frame(channel, turn_tool_approve(runner, std::get<ApprovalRequest>(f)));
        break;
      case FrameKind::AskRequest:
        post_frame(channel, turn_tool_ask(runner, std::get<AskRequest>(f)));
        break;
      case FrameKind::Event: {
        auto& e = std::get<RelaySessionEvent>(f);
        // The copy must be taken before the next line moves the event out.
        if (auto* am = std::get_if<se::AssistantMessage>(&e)) last_assistant = *am;
        observer(ObservedItem(std::move(e)));
        break;
      }
      case FrameKind::Stream: {
        auto& s = std::get<frame::Stream>(f);
        if (s.part == StreamPart::Reasoning) forward(ev::ReasoningText{std::move(s.text)});
        else forward(ev::AnswerText{std::move(s.text)});
        break;
      }
      case FrameKind::Status: on_status(std::move(std::get<Status>(f))); break;
      case FrameKind::Rows: {
        auto& r = std::get<frame::Rows>(f);
        observer(ObservedItem(observed::Rows{r.at, std::move(r.rows)}));
        break;
      }
      case FrameKind::Journal: observer(ObservedItem(std::move(std::get<JournalRow>(f)))); break;
      case FrameKind::Ping:
      case FrameKind::Catalog: break;
      case FrameKind::TurnEnd: return std::move(std::get<frame::TurnEnd>(f).reason);
    }
    return std::nullopt;
  }
};

}  // namespace

// Sends the start frame, then loops on the inbound side until a TurnEnd frame, a closed channel or
// a lost I/O thread. On each of these paths it settles the steers, joins the channel and fills in
// the result.
LoopResult pump_turn_channel(TurnChannel& channel, ClientFrame turn_start, TurnToolRunner& runner,
                             const TurnFlags& flags, const FrameObserver& observer) {
  Pump p(channel, runner, flags, observer);
  // Read before the frame is moved into send_frame below.
  if (auto* ts = std::get_if<TurnStart>(&turn_start)) p.last_plan_mode = ts->plan_mode;
  LoopResult out;
  // Stands unless a TurnEnd frame replaces it, so a refused start and a dropped channel both
  // report Disconnected.
  out.ending = end_reason::Disconnected{};
  if (send_frame(channel, std::move(turn_start))) {
    while (true) {
      if (p.cancelled()) p.send_cancel_once();
      p.send_flag_changes();
      // The short wait lets an idle loop notice a cancel or flag change within about 50 ms; a
      // timeout just starts the next pass.
      auto item = channel.inbound.recv_timeout(std::chrono::milliseconds(50));
      if (!item) {
        if (item.error() == core::RecvTimeoutError::Timeout) continue;
        break;  // the I/O thread is gone
      }
      if (auto* bad = std::get_if<inbound::Unreadable>(&*item)) {
        // A bad frame that was a tool request gets a failed answer and is not counted; other bad
        // frames are only counted, and the turn goes on.
        if (bad->tool_request) p.on_unreadable_tool_request(*bad->tool_request);
        else ++p.unreadable;
        continue;
      }
      if (!std::holds_alternative<ServerFrame>(*item)) break;  // Closed or RelayDead
      if (auto end = p.on_frame(std::move(std::get<ServerFrame>(*item)))) {
        out.ending = std::move(*end);
        break;
      }
    }
  }
  // Both counts are unsigned, so the comparison guards the subtraction: 3 sent and 1 acknowledged
  // gives 2, while 1 sent and 2 acknowledged gives 0.
  const std::uint64_t unacknowledged = p.steers_sent > p.steers_acknowledged ? p.steers_sent - p.steers_acknowledged : 0;
  if (flags.steer) flags.steer->reclaim_unacknowledged(unacknowledged, flags.cancel);
  // Without stats from the channel, the result carries default ones with an empty close reason.
  if (auto stats = channel.close_and_join()) {
    out.stats = *stats;
  } else {
    out.stats = ChannelStats{};
    out.stats.close_reason = "";
  }
  out.unreadable = p.unreadable;
  return out;
}

}  // namespace drav::relay
