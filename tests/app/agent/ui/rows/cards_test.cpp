// The cloud strip, the spawn card with its pickers, and the run-details column.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "agent/agent_session.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/pane_layout.h"
#include "agent/ui/rows/cloud_strip.h"
#include "agent/ui/rows/run_details.h"
#include "agent/ui/rows/spawn_card.h"
#include "agent/state/model_catalogue.h"
#include "settings/session.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;
namespace ui = drav::ui;
namespace relay = drav::relay;
using relay::WorkerHarness;

// 2024-03-01 12:34 UTC, shown in the test's zone.
constexpr std::int64_t kDeadline = 1709296440;

// The expected times go through localtime_r, so the lease texts match in whatever zone the machine
// runs. "%H:%M" gives five characters and a terminator, which fits the eight-byte buffer.
std::string clock_of(std::int64_t t) {
  const std::time_t tt = t;
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[8];
  std::strftime(buf, sizeof buf, "%H:%M", &tm);
  return buf;
}

// The cost is trimmed before use, so " 12 credits " shows as "12 credits" and a blank one counts
// as no cost. State 2 shows neither the time nor the cost, and state 3 keeps the time but drops
// the cost. The unknown state 9 falls back to the text of state 3.
TEST(LeaseLine, States) {
  const std::string until = clock_of(kDeadline);
  struct Case {
    std::uint8_t state;
    std::optional<std::string_view> cost;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0, std::nullopt, "\xE2\x98\x81 Drav in the cloud has this conversation until " + until + ". Steer it from Telegram."},
      {0, "   ", "\xE2\x98\x81 Drav in the cloud has this conversation until " + until + ". Steer it from Telegram."},
      {0, " 12 credits ",
       "\xE2\x98\x81 Drav in the cloud has this conversation until " + until + " \xC2\xB7 12 credits. Steer it from Telegram."},
      {1, std::nullopt, "\xE2\x80\xA2 Drav in the cloud is waiting for your answer on your phone \xC2\xB7 until " + until},
      {1, "", "\xE2\x80\xA2 Drav in the cloud is waiting for your answer on your phone \xC2\xB7 until " + until},
      {1, "7", "\xE2\x80\xA2 Drav in the cloud is waiting for your answer on your phone \xC2\xB7 until " + until + " \xC2\xB7 7"},
      {2, "7", "Taking back\xE2\x80\xA6 Drav in the cloud is saving its work first (up to 90 s)."},
      {3, "7", "\xE2\x98\x81 Drav in the cloud still has this conversation until " + until +
                   ". Sign in to watch it or take it back."},
      {9, std::nullopt, "\xE2\x98\x81 Drav in the cloud still has this conversation until " + until +
                            ". Sign in to watch it or take it back."},
  };
  // The state is turned into an int for the failure message, because a std::uint8_t would be
  // streamed as a character.
  for (const Case& c : cases) EXPECT_EQ(cloud_lease_line(c.state, kDeadline, c.cost), c.want) << int(c.state);
  // A deadline outside the calendar shows a dash.
  EXPECT_EQ(cloud_lease_line(0, INT64_MAX, std::nullopt),
            "\xE2\x98\x81 Drav in the cloud has this conversation until \xE2\x80\x94. Steer it from Telegram.");
}

// The flags are tested in order and the first that decides wins. A false first flag gives 3
// whatever the others say, then a true second flag gives 2, then a true third gives 1, and 0 is
// what remains.
TEST(CloudStrip, LeaseKindAndAccent) {
  EXPECT_EQ(lease_kind(false, true, true), 3);
  EXPECT_EQ(lease_kind(true, true, true), 2);
  EXPECT_EQ(lease_kind(true, false, true), 1);
  EXPECT_EQ(lease_kind(true, false, false), 0);
  for (const std::uint8_t theme : {0, 1}) {
    // The theme mode lives outside the test and outlasts it, so it is put back to 0 after the
    // loop.
    ui::set_theme_mode(theme);
    const ui::Rgba green = theme ? ui::rgb(0x0F, 0x6E, 0x2A) : ui::rgb(0xB4, 0xFA, 0x72);
    const ui::Rgba blue = theme ? ui::rgb(0x02, 0x26, 0xFB) : ui::rgb(0x81, 0x93, 0xFF);
    EXPECT_EQ(lease_accent(3), green) << "signed out is green";
    EXPECT_EQ(lease_accent(1), green);
    EXPECT_EQ(lease_accent(0), blue);
    EXPECT_EQ(lease_accent(2), blue);
  }
  ui::set_theme_mode(0);
  // The wrap: the band less 24, less 78 more while "Take back" stands there, at least 40.
  EXPECT_FLOAT_EQ(lease_wrap_width(0, 0, 500), 398);
  EXPECT_FLOAT_EQ(lease_wrap_width(2, 0, 500), 476);
  EXPECT_FLOAT_EQ(lease_wrap_width(3, 0, 500), 476);
  // 100 − 24 − 78 is −2, so the floor of 40 applies. Without it the wrap width could go negative
  // in a narrow pane.
  EXPECT_FLOAT_EQ(lease_wrap_width(0, 0, 100), 40);
}

// The lease band takes its height from wrapped text, so it is measured within a harness frame. The
// follow-up banner has a fixed height and is asked for outside one. A session with neither a
// handoff nor a suggestion has no strip, which is an empty optional and not a height of zero.
TEST(CloudStrip, BandGrowsWithTheTextAndNeverUnder30) {
  drav::test::UiHarness h;
  AgentSession s;
  s.handoff = CloudHandoff{"job", kDeadline, {}, {}, 0, 0};
  float wide = 0, narrow = 0;
  h.run(1, [&] {
    wide = *cloud_strip_height(s, 0, 1200);
    narrow = *cloud_strip_height(s, 0, 300);
  });
  EXPECT_GE(wide, 30);
  EXPECT_GT(narrow, wide) << "a wrapped line makes a taller band";
  // Follow-up banner: 30 while idle, none during a turn.
  AgentSession f;
  f.follow_up_suggestion = "Run the tests";
  EXPECT_EQ(cloud_strip_height(f, 0, 800), 30.0f);
  // The suggestion is still set here; the running turn alone hides the banner.
  f.turn_running = true;
  EXPECT_FALSE(cloud_strip_height(f, 0, 800));
  AgentSession none;
  EXPECT_FALSE(cloud_strip_height(none, 0, 800));
}

// The rows stack upwards from the composer: a gap of 4, the strip, then the spawn card resting on
// the strip's top edge. With the same facts, a pane 240 high gives up both the strip and the card,
// while one 800 high keeps both.
TEST(CloudStrip, BandOnlyWithEightyPointsOfTranscript) {
  VerticalFacts f;
  f.strip_height = 30;
  f.spawn_card = true;
  const VerticalLayout tall = vertical_layout({{0, 0}, {800, 800}}, 800, f);
  ASSERT_TRUE(tall.strip && tall.spawn_card);
  EXPECT_FLOAT_EQ(tall.strip->max.y, tall.composer_top - 4) << "the strip is right above the composer";
  EXPECT_FLOAT_EQ(tall.spawn_card->max.y, tall.strip->min.y) << "the card above the strip";
  const VerticalLayout short_pane = vertical_layout({{0, 0}, {800, 240}}, 240, f);
  EXPECT_FALSE(short_pane.strip);
  EXPECT_FALSE(short_pane.spawn_card);
}

TEST(CloudStrip, TakeBackMarksItAndTheNextFrameHasNoButton) {
  drav::test::TempHome home;
  // A saved session is needed before the strip counts as signed in. Without one the lease kind
  // would be 3 and not the 0 asserted below.
  ASSERT_TRUE(drav::settings::save_session("t-1", "a@example.test"));
  // Clears the saved session even when an ASSERT leaves the test early. It is declared after the
  // temporary home, so it is destroyed first and the session is forgotten while that home still
  // exists.
  struct SignOut {
    ~SignOut() { drav::settings::forget_saved_session(); }
  } sign_out;
  AgentSession s;
  s.handoff = CloudHandoff{"job-1", kDeadline, {}, {}, 0, 0};
  ASSERT_EQ(session_lease_kind(s), 0);
  drav::test::UiHarness h;
  const ui::Rect band{{0, 600}, {800, 640}};
  auto frame = [&] { draw_cloud_strip(s, band, "/tmp"); };
  h.run(1, frame);
  // "Take back" spans R − 86 … R − 8 with R = 784, around the band's middle.
  h.click(784 - 47, 620);
  h.run(4, frame);
  EXPECT_TRUE(s.take_back.has_value()) << "the take-back is under way";
  EXPECT_EQ(session_lease_kind(s), 2);
  EXPECT_EQ(session_lease_line(s, 2), "Taking back\xE2\x80\xA6 Drav in the cloud is saving its work first (up to 90 s).");
  // Kind 2 has no button to make room for, so the width is 784 − 16 − 24 = 744.
  EXPECT_LT(lease_wrap_width(2, 16, 784), 800.0f);
}

// Sets just the three fields the pickers deal with; the rest of the worker keeps its defaults.
relay::ProposedWorker worker(std::string name, WorkerHarness h, std::string model) {
  relay::ProposedWorker w;
  w.name = std::move(name);
  w.harness = h;
  w.model = std::move(model);
  return w;
}

// The picker shows one harness for the whole list, taken from the first worker. Picking that same
// value must not level out a mixed list, so "b" stays on CodexCli after ClaudeCli is picked again.
// Picking a different value writes it to every worker.
TEST(SpawnPickers, HarnessAndModelRules) {
  std::vector<relay::ProposedWorker> ws = {worker("a", WorkerHarness::ClaudeCli, "o3"),
                                           worker("b", WorkerHarness::CodexCli, "o3"),
                                           worker("c", WorkerHarness::DravAgent, "auto")};
  EXPECT_EQ(harness_name(shown_harness(ws)), "claude") << "the first worker's harness";
  apply_spawn_harness(ws, WorkerHarness::ClaudeCli);
  EXPECT_EQ(ws[1].harness, WorkerHarness::CodexCli) << "the value already shown changes nothing";
  apply_spawn_harness(ws, WorkerHarness::CodexCli);
  for (const auto& w : ws) EXPECT_EQ(w.harness, WorkerHarness::CodexCli);
  std::vector<relay::ProposedWorker> shell = {worker("s", WorkerHarness::Shell, "o3")};
  EXPECT_EQ(harness_name(shown_harness(shell)), "shell");
  // Only the label differs: "auto" is shown with a suffix, while the value written to the workers
  // stays plain "auto".
  EXPECT_EQ(spawn_model_shown("auto"), "auto (genius)");
  EXPECT_EQ(spawn_model_shown("o3"), "o3");
  // The second argument is the model shown before the pick and the third is the new one. They
  // differ here, so the new one replaces the model of each worker.
  apply_spawn_model(ws, "o3", "auto");
  for (const auto& w : ws) EXPECT_EQ(w.model, "auto");
  std::vector<relay::ProposedWorker> empty;
  // With no first worker to read, the shown harness falls back to "drav-agent".
  EXPECT_EQ(harness_name(shown_harness(empty)), "drav-agent");
  apply_spawn_harness(empty, WorkerHarness::CodexCli);
  apply_spawn_model(empty, "", "o3");
  EXPECT_TRUE(empty.empty()) << "an empty list writes nothing";
}

TEST(SpawnPickers, ModelPopupListsIdsOfListedRows) {
  const auto& values = spawn_model_values();
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.front(), "auto");
  EXPECT_NE(std::find(values.begin(), values.end(), "claude-5-sonnet"), values.end()) << "ids, not labels";
  EXPECT_EQ(std::find(values.begin(), values.end(), "claude 5 sonnet"), values.end());
  EXPECT_EQ(std::find(values.begin(), values.end(), "gpt-5-codex"), values.end());
  for (const auto v : values) {
    // The prefix is seven characters long. Taking a substring from position 0 is valid for shorter
    // ids too, as it just returns what there is.
    EXPECT_NE(v.substr(0, 7), "nvidia/") << v;
    const auto idx = model_choice_index(v);
    // "auto" heads the list but is not held to the table checks. Any other value must resolve to a
    // row of MODEL_SPECS, and that row's listing must not be kListingDashScope.
    if (v != "auto") {
      ASSERT_TRUE(idx) << v;
      EXPECT_NE(model_listing(MODEL_SPECS[*idx]), kListingDashScope) << v;
    }
  }
  // Table order.
  std::vector<std::size_t> order;
  // Starts at 1 to step over "auto". The indexes can be dereferenced because the loop above has
  // asserted that each of these ids has one.
  for (std::size_t i = 1; i < values.size(); ++i) order.push_back(*model_choice_index(values[i]));
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(SpawnCard, PiecesAndDecisions) {
  EXPECT_EQ(agent_initial("builder"), "B");
  // The letter takes two bytes in UTF-8, so the initial must be cut by character and not by byte.
  // It is also not upper-cased, unlike the "b" of "builder".
  EXPECT_EQ(agent_initial("\xC3\xA9quipe"), "\xC3\xA9") << "a non-ASCII letter stays";
  EXPECT_EQ(agent_initial(""), "W");
  EXPECT_EQ(agent_initial("9lives"), "9");
  EXPECT_EQ(spawn_agents_caption(1), "Agents (1)");
  EXPECT_EQ(spawn_agents_caption(3), "Agents (3)");
  // Enter on the Accept button accepts with the pickers' changes.
  AgentSession s;
  // The card answers through this channel. Its capacity of one lets the answer wait there until
  // the test reads it, with no second thread.
  auto [tx, rx] = drav::core::make_channel<std::optional<std::vector<relay::ProposedWorker>>>(1);
  s.pending_spawn = event::SpawnRequest{"Split the work", {worker("one", WorkerHarness::ClaudeCli, "o3")}, tx};
  drav::test::UiHarness h;
  const ui::Rect band{{0, 400}, {800, 586}};
  h.run(2, [&] { draw_spawn_card(s, band); });
  ASSERT_TRUE(s.pending_spawn);
  // Accept is the rightmost button: its right edge at 800 − 14 − 12.
  h.click(800 - 26 - 10, 400 + 2 + 8 + 8);
  h.run(3, [&] { draw_spawn_card(s, band); });
  // Deciding also clears the request, so the card is gone from the session once the answer has
  // been sent.
  EXPECT_FALSE(s.pending_spawn);
  auto got = rx.try_recv();
  ASSERT_TRUE(got);
  // Two optionals are nested here: the outer one says that an answer arrived, the inner one that
  // it carries a list of workers.
  ASSERT_TRUE(got->has_value());
  ASSERT_EQ((*got)->size(), 1u);
  EXPECT_EQ((**got)[0].name, "one");
}

TEST(RunDetails, StateRowsAndQuery) {
  AgentSession s;
  s.title = std::string(100, 'x');
  // Titles are cut to 64 characters, so of the 100 given 36 are dropped.
  EXPECT_EQ(run_title(s), std::string(64, 'x'));
  s.turn_running = true;
  EXPECT_EQ(run_state(s).text, "In progress");
  // The turn is still running at this point, so the approval outranks "In progress". Once both are
  // cleared the state reads "Done".
  s.pending_approval = PendingApproval{};
  EXPECT_EQ(run_state(s).text, "Needs your approval");
  s.turn_running = false;
  s.pending_approval.reset();
  EXPECT_EQ(run_state(s).text, "Done");

  s.model = "o3";
  s.started_at = 1000;
  chat::Assistant a;
  // Usage is summed over the assistant items: 1500 + 500 + 2000 = 4000 tokens, shown as "4.0k
  // tokens". The notice adds nothing.
  a.usage = UsageView{};
  a.usage->prompt_tokens = 1500;
  a.usage->completion_tokens = 500;
  chat::Assistant b;
  b.usage = UsageView{};
  b.usage->prompt_tokens = 2000;
  s.items.push_back(ChatItem::notice("hello"));
  s.items.push_back(ChatItem(a));
  s.items.push_back(ChatItem(b));
  EXPECT_FALSE(initial_query(s)) << "no user message: no INITIAL QUERY";
  drav::test::TempHome home;
  // The clock passed in, 900, lies before the start at 1000. The run time is held at zero and does
  // not turn negative.
  const auto rows = run_detail_rows(s, home.home() / "proj", 900);
  std::vector<std::string> captions;
  for (const auto& r : rows) captions.push_back(std::string(r.caption));
  EXPECT_EQ(captions, (std::vector<std::string>{"HARNESS", "MODEL", "DIRECTORY", "USAGE", "RUN TIME", "CREATED"}))
      << "no RUN ID row without a value";
  EXPECT_EQ(rows[0].value, "drav-agent");
  EXPECT_EQ(rows[1].value, "o3");
  EXPECT_EQ(rows[2].value, "~/proj");
  EXPECT_EQ(rows[3].value, "4.0k tokens");
  EXPECT_EQ(rows[4].value, "0s") << "a clock before the start reads zero";
  EXPECT_EQ(rows[5].value, "0s ago");
  s.auto_picked_model = "gpt-x";
  s.run_id = "run-7";
  // The clock is now 65 seconds after the start. The new RUN ID row takes index 3 and pushes USAGE
  // to 4 and RUN TIME to 5. The automatically picked model is shown in place of the session's own
  // "o3".
  const auto later = run_detail_rows(s, home.home() / "proj", 1065);
  EXPECT_EQ(later[1].value, "gpt-x");
  EXPECT_EQ(later[3].caption, "RUN ID");
  EXPECT_EQ(later[3].value, "run-7");
  EXPECT_EQ(later[5].value, "1m 5s");
  // The query stays with the earliest user message, so a later one must not replace it.
  s.items.push_back(ChatItem::user("first ask"));
  s.items.push_back(ChatItem::user("second ask"));
  EXPECT_EQ(initial_query(s), "first ask");
}

}  // namespace
