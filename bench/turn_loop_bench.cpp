// The relay turn loop against the fake relay on loopback: stream frames through the pump and
// the frame handling beside the bare turn channel reading the same scenario, the cancel flag
// to the wire, a 10 MB rows frame through the frame handling beside the bare conversion, and
// the record window of a 10,000-line journal beside converting every line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "peer_main.h"
#include "agent/relay_client/turn/server_turn.h"
#include "agent/relay_client/wire/wire_message.h"
#include "drav/core/json/value.h"
#include "support/fake_relay.h"

namespace {

using namespace drav;
using namespace drav::relay;
using Clock = std::chrono::steady_clock;

// Sets the repeat count in the script and is the numerator of the pump's rate.
constexpr int kStreamFrames = 100000;

// The relay holds the stream back until turn_start arrives, so no frames flow before the client's
// clock is running. The turn_end after the last token is what lets both readers stop. Pump and
// bare channel share this text, so their rates compare like with like.
std::string stream_scenario() {
  return R"({"connections":[{"steps":[{"expect":"turn_start","timeout_ms":10000},{"repeat":)" +
         std::to_string(kStreamFrames) +
         R"(,"steps":[{"send":{"type":"stream","part":"text","text":"token "}}]},)"
         R"({"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
}

// An empty result means the relay did not start or refused the connection; the missing peer's name
// is recorded first, and the callers skip.
std::optional<TurnChannel> open(test::FakeRelay& relay) {
  if (relay.started())
    if (auto ch = connect_turn_channel(relay.ws_url(), std::string("t"), ChannelTimeouts{})) return std::move(*ch);
  drav::bench::missing_peer() = "the fake relay";
  return std::nullopt;
}

// What one turn needs, wired together: the handler's state and the tool runner send into the same
// event channel and share one journal cell. The receiver stays here, so a benchmark can count what
// was forwarded.
struct Turn {
  Turn() {
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    events = std::move(tx);
    received = std::move(rx);
    cell = std::make_shared<JournalCell>(std::nullopt);
    // Copied, not moved, because the benchmarks pass events on to the tool runner as well.
    st.events = events;
    st.journal = cell;
    st.plan_mode = agent::make_flag();
  }
  agent::EventSender events;
  agent::EventReceiver received;
  std::shared_ptr<JournalCell> cell;
  ServerTurnState st;
};

void BM_PumpStreamFrames(benchmark::State& state) {
  test::FakeRelayOptions o;
  o.scenario_json = stream_scenario();
  test::FakeRelay relay(o);
  std::size_t forwarded = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto ch = open(relay);
    if (!ch) {
      state.SkipWithError("no channel");
      return;
    }
    Turn t;
    TurnToolRunner runner(ToolCallContext{}, t.cell, t.events);
    // The first flag is a new one that nothing here sets, so this turn runs to its end without a
    // cancel. The plan flag is the one the handler's state holds, so both see the same value.
    TurnFlags flags{agent::make_flag(), t.st.plan_mode, nullptr, nullptr};
    // Holds t by reference, so t must outlive the pump call. Through it the frame handling runs
    // inside the timed stretch, which is what sets this figure apart from the bare channel's.
    FrameObserver observer = [&](ObservedItem item) { on_server_frame(t.st, std::move(item)); };
    const auto t0 = Clock::now();
    auto result = pump_turn_channel(*ch, ClientFrame(TurnStart{}), runner, flags, observer);
    // The clock stops before the events are counted. Nothing reads them until then, so the event
    // channel has to hold all that the turn forwards.
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    while (t.received.try_recv()) ++forwarded;
    benchmark::DoNotOptimize(result);
  }
  // Divides the scripted count, not the number of events received: 2 s would give 50,000 a second.
  // The forwarded counter beside it shows how many events came through.
  state.counters["frames_per_s"] = kStreamFrames / seconds;
  state.counters["forwarded"] = static_cast<double>(forwarded);
}
BENCHMARK(BM_PumpStreamFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

// The comparator: the same scenario read off the bare channel.
void BM_BareChannelStreamFrames(benchmark::State& state) {
  test::FakeRelayOptions o;
  o.scenario_json = stream_scenario();
  test::FakeRelay relay(o);
  std::size_t frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto ch = open(relay);
    if (!ch) {
      state.SkipWithError("no channel");
      return;
    }
    const auto t0 = Clock::now();
    (void)ch->outbound.send(OutboundItem(ClientFrame(TurnStart{})));
    // Stops at the turn's end, at an item that is not a server frame, or after ten seconds of
    // silence. The frame that ends the turn is not counted.
    while (auto item = ch->inbound.recv_timeout(std::chrono::seconds(10))) {
      auto* f = std::get_if<ServerFrame>(&*item);
      if (!f || f->kind() == FrameKind::TurnEnd) break;
      ++frames;
    }
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["frames_per_s"] = static_cast<double>(frames) / seconds;
}
BENCHMARK(BM_BareChannelStreamFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

// Measures from setting the flag to seeing the relay's answer. The relay waits for the cancel
// frame and echoes it as a notice, so a sample holds the pump noticing the flag, the way out and
// the way back. The turn_end that follows lets the pump return.
void BM_CancelFlagToWire(benchmark::State& state) {
  test::FakeRelayOptions o;
  o.scenario_json =
      R"({"connections":[{"steps":[{"expect":"turn_start","timeout_ms":10000},{"expect":"cancel","timeout_ms":10000},)"
      R"({"echo_last_as_notice":true},{"send":{"type":"turn_end","reason":{"reason":"aborted","cause":"user"}}}]}]})";
  test::FakeRelay relay(o);
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 30; ++i) {
      auto ch = open(relay);
      if (!ch) {
        state.SkipWithError("no channel");
        return;
      }
      Turn t;
      auto cancel = agent::make_flag();
      ToolCallContext ctx;
      // The tool context and the pump's flags below share this one flag, so a single store reaches
      // both.
      ctx.cancelled = cancel;
      TurnToolRunner runner(std::move(ctx), t.cell, t.events);
      TurnFlags flags{cancel, nullptr, nullptr, nullptr};
      // Zero stands for no notice seen. It is atomic because the observer runs under the pump, on
      // a thread other than the one that declares it.
      std::atomic<std::int64_t> answered_ns{0};
      FrameObserver observer = [&](ObservedItem item) {
        if (auto* e = std::get_if<agent::AgentEvent>(&item); e && std::holds_alternative<agent::event::RelayNotice>(*e))
          answered_ns = Clock::now().time_since_epoch().count();
      };
      std::thread pump([&] { (void)pump_turn_channel(*ch, ClientFrame(TurnStart{}), runner, flags, observer); });
      // Gives the turn time to start and varies the moment of the cancel between 20 and 59 ms:
      // round 0 waits 20 ms, round 1 waits 27, round 6 waits 22. As 7 and 40 share no factor, the
      // 30 rounds all wait differently, so the samples do not all hit the same point of a periodic
      // wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + (i * 7) % 40));
      const auto t0 = Clock::now();
      cancel->store(1);
      // The pump's thread uses locals of this round by reference, so it has to finish before they
      // go out of scope and before answered_ns is judged.
      pump.join();
      // A round without a notice adds no sample; subtracting from the zero would give a large
      // negative time.
      if (answered_ns.load() != 0)
        ms.push_back(static_cast<double>(answered_ns.load() - t0.time_since_epoch().count()) / 1e6);
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["cancel_to_answer_p50_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
  // With 30 samples the index is 30 * 99 / 100 = 29, so this figure is the slowest round.
  state.counters["cancel_to_answer_p99_ms"] = ms.empty() ? 0 : ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_CancelFlagToWire)->Iterations(1)->Unit(benchmark::kMillisecond);

// About 10 MB of rows: users, assistants with tool calls the relay ran, and their results.
observed::Rows big_rows(Turn* t) {
  // With a Turn given, each tool call is also entered in its announced calls under the same id,
  // name and arguments, as if the relay had announced it earlier. A null pointer builds the same
  // rows without that.
  observed::Rows rows;
  std::size_t bytes = 0;
  // Counts content plus a flat 60 bytes a row, so the size is an estimate. A group of three rows
  // adds 2,980 bytes, and the loop ends after 3,519 groups, or 10,557 rows.
  for (int i = 0; bytes < (10u << 20); ++i) {
    WireMessage m;
    const std::string id = "call_" + std::to_string(i);
    if (i % 3 == 0) {
      m.role = "user";
      m.content = std::string(1000, 'u');
    } else if (i % 3 == 1) {
      m.role = "assistant";
      m.content = std::string(300, 'a');
      m.tool_calls.push_back({id, "web_search", R"({"query":"abc"})"});
      if (t) t->st.announced_calls[id] = AnnouncedCall{"web_search", R"({"query":"abc"})"};
    } else {
      m.role = "tool";
      // Names the call of the assistant row just before: row 2 answers call_1.
      m.tool_call_id = "call_" + std::to_string(i - 1);
      m.content = std::string(1500, 't');
    }
    bytes += m.content.size() + 60;
    rows.rows.push_back(std::move(m));
  }
  return rows;
}

void BM_Rows10MBThroughTheObserver(benchmark::State& state) {
  for (auto _ : state) {
    // Building the state and the rows stays off the clock. Both are made anew for each iteration
    // because the rows are moved into the handler and the messages collect in the turn's state.
    state.PauseTiming();
    Turn t;
    auto rows = big_rows(&t);
    state.ResumeTiming();
    on_server_frame(t.st, ObservedItem(std::move(rows)));
    benchmark::DoNotOptimize(t.st.messages.data());
  }
}
BENCHMARK(BM_Rows10MBThroughTheObserver)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Rows10MBBareConversion(benchmark::State& state) {
  // Built once, since the conversion just reads the rows. No turn is involved, so no calls are
  // announced.
  const auto rows = big_rows(nullptr);
  for (auto _ : state) {
    std::vector<stored::WireMsg> out;
    for (const auto& m : rows.rows)
      if (auto s = stored::WireMsg::from_value(wire_message_to_value(m))) out.push_back(std::move(*s));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Rows10MBBareConversion)->Iterations(5)->Unit(benchmark::kMillisecond);

// Ten lines make one turn, from TurnStart to TurnEnd, so 10,000 lines hold 1,000 turns. The
// sequence number equals the index, which the replace lines and call ids below rely on.
std::vector<JournalLine> journal_lines(int n) {
  std::vector<JournalLine> out;
  std::uint64_t turn = 0;
  for (int i = 0; i < n; ++i) {
    JournalLine l;
    l.seq = static_cast<std::uint64_t>(i);
    l.at = 1700000000000ull + static_cast<std::uint64_t>(i);
    // The default for lines that add to the surface. The cases that add nothing set None, and the
    // summary sets Replace.
    l.surface = surface_op::Append{};
    switch (i % 10) {
      case 0:
        // Counts up here alone, so the StepStart and TurnEnd of the same ten lines carry this
        // turn's number. The first turn is 1.
        l.event = se::TurnStart{++turn, "harness flags", std::nullopt, {}};
        l.surface = surface_op::None{};
        break;
      case 1: l.event = se::UserMessage{"please look at the parser " + std::to_string(i)}; break;
      case 2: {
        se::AssistantMessage a;
        a.text = "reading it";
        a.calls.push_back({"c" + std::to_string(i), "read_file", R"({"path":"src/parser.cpp"})"});
        l.event = std::move(a);
        break;
      }
      case 3: l.event = se::ToolResult{"c" + std::to_string(i - 1), std::string(400, 'x'), std::nullopt}; break;
      case 4:
        l.event = se::Settled{SettledEvent(settled::Decision{"k" + std::to_string(i), "t", DecisionSource::UserMessage,
                                                             1, DecisionState::Confirmed})};
        l.surface = surface_op::None{};
        break;
      case 5:
        l.event = se::Todo{TodoList{{{"step", TodoStatus::Pending}}, 1, 2}, false};
        l.surface = surface_op::None{};
        break;
      case 6:
        l.event = se::UserMessage{"summary"};
        l.surface = surface_op::Replace{static_cast<std::uint64_t>(i / 5), static_cast<std::uint64_t>(i / 5 + 2), 0};
        break;
      case 7: l.event = se::StepStart{turn, 1}; l.surface = surface_op::None{}; break;
      case 8: l.event = se::SystemMessage{"note"}; break;
      default:
        l.event = se::TurnEnd{turn, JournalEndReason(end_reason::Completed{})};
        l.surface = surface_op::None{};
        break;
    }
    out.push_back(std::move(l));
  }
  return out;
}

void BM_RecordWindow10k(benchmark::State& state) {
  // Prepared outside the loop, so the figure holds the window's work and not the making of the
  // journal.
  const auto lines = journal_lines(10000);
  for (auto _ : state) {
    auto w = turn_record_window(lines);
    benchmark::DoNotOptimize(w.rows.data());
  }
}
BENCHMARK(BM_RecordWindow10k)->Unit(benchmark::kMillisecond);

// The comparator: every line converted to a row, with no window rules.
void BM_LinesToRows10k(benchmark::State& state) {
  // The same lines as the window benchmark gets, so the difference between the two figures comes
  // from the window's rules.
  const auto lines = journal_lines(10000);
  for (auto _ : state) {
    // Starts empty in each iteration, so its growth is timed too. Lines that yield no row are left
    // out.
    std::vector<JournalRow> rows;
    for (const auto& l : lines)
      if (auto r = line_to_row(l)) rows.push_back(std::move(*r));
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_LinesToRows10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return drav::bench::run_benchmarks_needing_peer(argc, argv, "turn_loop"); }
