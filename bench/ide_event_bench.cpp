// Editor events on the wire: 100,000 mixed events (40-byte answer deltas, 1 KiB tool output,
// items with usage, 200-line diffs) encoded one line each, beside nlohmann's dump() of equal
// values built beforehand; and one 4 MiB prompt request read whole.
// Goals: at least 3x nlohmann and 300 MB/s for the events, 200 MB/s for the request.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "agent/ide_session/ide_wire.h"

using namespace drav::agent::ide;
using Clock = std::chrono::steady_clock;

namespace {

// The four kinds take turns by i % 4, which gives 25,000 of each. The list is built before any
// timing and is the source for both encoders.
std::vector<IdeEvent> events() {
  std::vector<IdeEvent> out;
  const std::string delta(40, 'a');
  const std::string output = std::string(1023, 'o') + "\n";
  std::vector<IdeDiffLine> lines;
  for (int i = 0; i < 200; ++i) lines.push_back({static_cast<std::int8_t>(i % 3 - 1), "line " + std::to_string(i) + " of the file"});
  for (int i = 0; i < 100'000; ++i) {
    switch (i % 4) {
      case 0: out.push_back(ev::AssistantDelta{static_cast<std::uint32_t>(i), delta}); break;
      case 1: out.push_back(ev::ToolOutput{std::to_string(i), output}); break;
      case 2:
        // Every Item made here carries a usage record; as_json dereferences it without a check.
        out.push_back(ev::Item{static_cast<std::uint32_t>(i),
                               item::Assistant{"The answer " + delta, "", true, IdeUsage{"model", 1200, 340, 55, 3, 1, 4200, 37.5f}}});
        break;
      default: out.push_back(ev::Diff{static_cast<std::uint32_t>(i), "src/main.cpp", 67, 67, lines, std::nullopt, std::nullopt});
    }
  }
  return out;
}

// The ordered variant keeps keys in the order they are written here instead of sorting them. A new
// kind of event in events() needs its own branch here.
nlohmann::ordered_json as_json(const IdeEvent& e) {
  using J = nlohmann::ordered_json;
  if (auto* x = std::get_if<ev::AssistantDelta>(&e)) return J{{"type", "assistant_delta"}, {"index", x->index}, {"text", x->text}};
  if (auto* x = std::get_if<ev::ToolOutput>(&e)) return J{{"type", "tool_output"}, {"id", x->id}, {"text", x->text}};
  if (auto* x = std::get_if<ev::Item>(&e)) {
    const auto& a = std::get<item::Assistant>(x->item);
    const auto& u = *a.usage;
    return J{{"type", "item"},
             {"index", x->index},
             {"item", J{{"item", "assistant"}, {"text", a.text}, {"done", a.done},
                        {"usage", J{{"model", u.model}, {"prompt_tokens", u.prompt_tokens}, {"completion_tokens", u.completion_tokens},
                                    {"cached_tokens", u.cached_tokens}, {"tool_calls", u.tool_calls},
                                    {"files_changed", u.files_changed}, {"total_ms", u.total_ms},
                                    {"context_used_pct", u.context_used_pct}}}}}};
  }
  // Whatever is not one of the three kinds above must be a Diff; std::get throws
  // std::bad_variant_access for any other kind.
  const auto& d = std::get<ev::Diff>(e);
  J lines = J::array();
  for (const auto& l : d.lines) lines.push_back(J{{"op", l.op}, {"text", l.text}});
  return J{{"type", "diff"}, {"index", d.index}, {"path", d.path}, {"adds", d.adds}, {"dels", d.dels}, {"lines", lines}};
}

template <class F>
double best_seconds(int runs, F&& f) {
  // Starts above any real run's time, so the first run replaces it. Keeping the smallest time
  // drops runs that other load on the machine slowed down.
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  const auto evs = events();
  // The conversion to nlohmann values happens here, outside the timed part, so the comparator is
  // charged for dump() alone.
  std::vector<nlohmann::ordered_json> values;
  values.reserve(evs.size());
  for (const auto& e : evs) values.push_back(as_json(e));

  std::size_t bytes = 0;
  const double ours = best_seconds(5, [&] {
    // Reset at the start of every run, so after five runs it holds the size of one pass and
    // matches the single best time it is divided by.
    bytes = 0;
    // The extra 1 stands for the newline that ends each event's line. Summing the sizes also makes
    // use of each encoded string.
    for (const auto& e : evs) bytes += e.write().size() + 1;
  });
  std::size_t their_bytes = 0;
  const double theirs = best_seconds(5, [&] {
    their_bytes = 0;
    for (const auto& v : values) their_bytes += v.dump().size() + 1;
  });
  const double mbs = static_cast<double>(bytes) / ours / 1e6;
  // The last figure is their time over ours: 50 ms against 200 ms prints 4.00x. Both sizes are
  // printed, so a difference in what the two sides write stays visible.
  std::printf("ide events: %zu events, %.1f MB, ours %.1f ms (%.0f MB/s), nlohmann dump %.1f ms (%.1f MB) -> %.2fx\n",
              evs.size(), static_cast<double>(bytes) / 1e6, ours * 1e3, mbs, theirs * 1e3,
              static_cast<double>(their_bytes) / 1e6, theirs / ours);
  std::printf("ide events target 3x nlohmann: %s\n", theirs / ours >= 3 ? "met" : "missed");
  std::printf("ide events target 300 MB/s: %s\n", mbs >= 300 ? "met" : "missed");

  // The text before the filler is 25 bytes and the text after it 15, which is the 40 subtracted:
  // the line comes to exactly 4 MiB, 4,194,304 bytes. A change to the frame needs a new number.
  std::string line = R"({"type":"prompt","text":")" + std::string(4 * 1024 * 1024 - 40, 'p') + R"(","context":[]})";
  const double read = best_seconds(5, [&] {
    auto r = Request::read(line);
    // A refused request ends the program, so a quick rejection cannot pass for a fast read.
    if (!r) std::abort();
  });
  const double read_mbs = static_cast<double>(line.size()) / read / 1e6;
  std::printf("ide request: %.1f MB prompt line read in %.2f ms (%.0f MB/s)\n", static_cast<double>(line.size()) / 1e6,
              read * 1e3, read_mbs);
  std::printf("ide request target 200 MB/s: %s\n", read_mbs >= 200 ? "met" : "missed");
  // A missed target shows only in the printed lines; the exit status is 0 either way.
  return 0;
}
