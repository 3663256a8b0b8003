// The editor session's transcript sync on a long conversation: 5,000 settled items, one answer
// still streaming and one running tool with 1 MB of output. A pump that finds nothing new is
// measured beside one fingerprint pass over every item (what a sync without the settled marks
// would cost). Goals: at most 20 us per idle pump, at least 10x the full pass; and the output's
// head hash costs the same on 1 MB as on 128 bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "agent/ide_session/ide_session.h"

using namespace drav::agent;
using namespace drav::agent::ide;
using Clock = std::chrono::steady_clock;

namespace {

struct QuietHost final : IdeHost {
  std::vector<std::string> take_pending() override { return {}; }
  std::string relative_age(std::chrono::system_clock::time_point) override { return {}; }
};

template <class F>
double per_call_us(int calls, F&& f) {
  double best = 1e18;
  for (int r = 0; r < 5; ++r) {
    const auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) f();
    best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / calls);
  }
  return best;
}

}  // namespace

int main() {
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  IdeSession ide(std::make_shared<QuietHost>(), IdeOutput(null_fd));
  ide.session.emplace();
  auto& items = ide.session->items;
  for (int i = 0; i < 5000; ++i) {
    if (i % 3 == 0) items.push_back(ChatItem::user("question " + std::to_string(i)));
    else if (i % 3 == 1) items.push_back(ChatItem(std::in_place_index<kAssistant>, chat::Assistant{std::string(300, 'a'), {}, true, UsageView{}}));
    else items.push_back(ChatItem(std::in_place_index<kTool>, chat::Tool{"Run", "ls", ToolStatus::Ok, std::string(2000, 'o'), {}}));
  }
  items.push_back(ChatItem(std::in_place_index<kAssistant>, chat::Assistant{std::string(500, 'g'), {}, false, std::nullopt}));
  items.push_back(ChatItem(std::in_place_index<kTool>, chat::Tool{"Run", "build", ToolStatus::Running, std::string(1 << 20, 'x'), {}}));
  std::vector<IdeEvent> out;
  ide.sync_transcript(out);  // the first report

  const double pump = per_call_us(2000, [&] {
    out.clear();
    ide.sync_transcript(out);
    if (!out.empty()) std::abort();
  });
  std::uint64_t sink = 0;
  const double full = per_call_us(200, [&] {
    for (const auto& it : items) sink += ide_item_kind(it).a;
  });
  const std::string small(128, 'x'), large(1 << 20, 'x');
  const double h_small = per_call_us(200000, [&] { sink += text_head_hash(small); });
  const double h_large = per_call_us(200000, [&] { sink += text_head_hash(large); });
  std::printf("ide pump: %zu items, idle pump %.2f us, full fingerprint pass %.1f us -> %.0fx (sink %llu)\n", items.size(),
              pump, full, full / pump, static_cast<unsigned long long>(sink % 7));
  std::printf("ide pump target 20 us per idle pump: %s\n", pump <= 20 ? "met" : "missed");
  std::printf("ide pump target 10x the full pass: %s\n", full / pump >= 10 ? "met" : "missed");
  std::printf("ide pump head hash: 128 B %.3f us, 1 MB %.3f us\n", h_small, h_large);
  std::printf("ide pump target head hash flat: %s\n", h_large <= h_small * 1.5 + 0.01 ? "met" : "missed");
  return 0;
}
