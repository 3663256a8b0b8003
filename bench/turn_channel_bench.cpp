// The turn channel against the fake relay on loopback: a frame pushed and answered, a relay
// ping answered by the I/O thread, and an idle channel's CPU use; beside a bare loopback TCP
// echo as the floor.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "peer_main.h"
#include "agent/relay_client/channel/turn_channel.h"
#include "drav/core/json/value.h"
#include "support/fake_relay.h"

namespace {

using namespace drav;
using namespace drav::relay;
using Clock = std::chrono::steady_clock;

// Takes the samples by value, so sorting leaves the caller's order alone. The index is p times the
// count, rounded down and held to the last element: 300 samples at 0.5 give index 150, and p = 1
// gives 299 instead of running past the end. No samples give 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Returns nothing when the relay did not start or the connection failed, and records the name of
// the absent peer before it does. Callers then skip the benchmark.
std::optional<TurnChannel> open(test::FakeRelay& relay) {
  if (relay.started())
    if (auto ch = connect_turn_channel(relay.ws_url(), std::string("t"), ChannelTimeouts{})) return std::move(*ch);
  drav::bench::missing_peer() = "the fake relay";
  return std::nullopt;
}

// Used both in the relay's scripts and in the loops that drive them; the two must agree, or one
// side waits for a message that the other never sends.
constexpr int kRounds = 300;

void BM_PushAndAnswer(benchmark::State& state) {
  test::FakeRelayOptions o;
  // The script waits for a steer frame and sends it back as a notice, kRounds times, so each send
  // in the loop below has one answer.
  o.scenario_json = R"({"connections":[{"steps":[{"repeat":)" + std::to_string(kRounds) +
                    R"(,"steps":[{"expect":"steer","timeout_ms":10000},{"echo_last_as_notice":true}]}]}]})";
  test::FakeRelay relay(o);
  auto ch = open(relay);
  if (!ch) {
    state.SkipWithError("no channel");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < kRounds; ++i) {
      // The next frame is sent after the previous answer has arrived, so a sample holds one round
      // trip and no queueing behind other frames.
      const auto t0 = Clock::now();
      (void)ch->outbound.send(OutboundItem(ClientFrame(client::Steer{"s" + std::to_string(i)})));
      auto item = ch->inbound.recv_timeout(std::chrono::seconds(10));
      // Nothing arrived within the ten seconds, or the channel ended. The percentiles then cover
      // the rounds gathered so far.
      if (!item) break;
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
  }
  state.counters["round_trip_p50_ms"] = percentile(ms, 0.5);
  state.counters["round_trip_p99_ms"] = percentile(ms, 0.99);
}
// One iteration, because the script holds steps for a single set of kRounds; a second pass would
// send frames that no step expects.
BENCHMARK(BM_PushAndAnswer)->Iterations(1)->Unit(benchmark::kMillisecond);

// The time is taken on the relay's side. The script sends a ping and waits for its pong, the relay
// logs how long that wait lasted, and the figures are read from its log once the connection is
// over.
void BM_PingToPong(benchmark::State& state) {
  std::string steps;
  for (int i = 0; i < kRounds; ++i) {
    if (!steps.empty()) steps += ',';
    steps += R"({"send":{"type":"ping","nonce":)" + std::to_string(i) + R"(}},{"expect":"pong","log_wait":true})";
  }
  test::FakeRelayOptions o;
  // Closing after the last pong lets the receiving loop below finish instead of waiting for more
  // frames.
  o.scenario_json = R"({"connections":[{"steps":[)" + steps + R"(,{"close":true}]}]})";
  test::FakeRelay relay(o);
  auto ch = open(relay);
  if (!ch) {
    state.SkipWithError("no channel");
    return;
  }
  for (auto _ : state) {
    // Sends no pong itself; it takes frames off the channel until something other than a server
    // frame, or nothing, comes back.
    while (auto item = ch->inbound.recv_timeout(std::chrono::seconds(10))) {
      if (!std::holds_alternative<ServerFrame>(*item)) break;
    }
  }
  std::vector<double> waits;
  for (const auto& line : relay.log_lines()) {
    // Log lines that do not parse or that record another event are passed over; waited_ms is read
    // from the "met" lines alone.
    auto v = json::parse_value(line);
    if (v && v->value("event", "") == "met") waits.push_back((*v)["waited_ms"].get<double>());
  }
  // A full run gives 300. A smaller number tells the reader that the percentiles rest on fewer
  // pings.
  state.counters["answered"] = static_cast<double>(waits.size());
  state.counters["ping_to_pong_p50_ms"] = percentile(waits, 0.5);
  state.counters["ping_to_pong_p99_ms"] = percentile(waits, 0.99);
}
BENCHMARK(BM_PingToPong)->Iterations(1)->Unit(benchmark::kMillisecond);

// User and system time summed over all threads of this process, so work done on the channel's own
// thread is counted while the calling thread sleeps.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_IdleChannel10s(benchmark::State& state) {
  test::FakeRelayOptions o;
  o.scenario_json = R"({"connections":[{"steps":[]}]})";
  test::FakeRelay relay(o);
  auto ch = open(relay);
  if (!ch) {
    state.SkipWithError("no channel");
    return;
  }
  double used = 0;
  for (auto _ : state) {
    // Taken after the connection is up, so the difference leaves out the cost of the setup.
    const double c0 = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    used = cpu_seconds() - c0;
  }
  // CPU time over the ten seconds of wall time: 0.05 s used gives 0.5 percent.
  state.counters["cpu_pct_of_a_core"] = used / 10.0 * 100.0;
}
BENCHMARK(BM_IdleChannel10s)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor: a 100-byte message to an echo thread over loopback TCP and back.
void BM_LoopbackTcpEcho(benchmark::State& state) {
  int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port stays zero from the initialiser, so the kernel picks a free one at bind. getsockname
  // then writes that port back into a, and the connect below uses it.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(lfd, 1);
  socklen_t len = sizeof a;
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  // Serves one connection and ends when read returns 0, which happens once the client has closed
  // its socket.
  std::thread echo([lfd] {
    int c = ::accept(lfd, nullptr, nullptr);
    char buf[256];
    for (;;) {
      auto n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      if (::write(c, buf, static_cast<std::size_t>(n)) != n) break;
    }
    ::close(c);
  });
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  std::vector<double> ms;
  char msg[100] = {};
  char back[100];
  for (auto _ : state) {
    for (int i = 0; i < kRounds; ++i) {
      const auto t0 = Clock::now();
      if (::write(fd, msg, sizeof msg) != sizeof msg) break;
      std::size_t got = 0;
      // TCP is a byte stream and may hand the 100 bytes back in pieces, so the round is over when
      // all of them have arrived, not at the first read.
      while (got < sizeof back) {
        auto n = ::read(fd, back + got, sizeof back - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
  }
  ::close(fd);
  // Must come after the close of fd. With the client socket still open, the echo thread would stay
  // blocked in read and the join would not return.
  echo.join();
  ::close(lfd);
  state.counters["round_trip_p50_ms"] = percentile(ms, 0.5);
  state.counters["round_trip_p99_ms"] = percentile(ms, 0.99);
}
BENCHMARK(BM_LoopbackTcpEcho)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return drav::bench::run_benchmarks_needing_peer(argc, argv, "turn_channel"); }
