/*
 * Checks the project memory feature from the relay requests up to the Memory tab. The relay tests
 * run a fake server on loopback with canned answers, call a worker directly, then compare the
 * logged requests and the single event the worker left in its channel. One test instead lets the
 * panel start its own workers and pumps its frame work until the rows arrive. The remaining tests
 * cover pure helpers for recall, rows, filtering and empty-state text, and a drawn consent card
 * whose button writes a marker file.
 */
#include "tools/memory.h"

#include <imgui.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/tools/project_memory.h"
#include "app/tools/tools_test_util.h"
#include "settings/data_dirs.h"
#include "support/fake_relay.h"
#include "settings/settings_record.h"
#include "support/file_bytes.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/ui_harness.h"
#include "tools/mod.h"

namespace drav::tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace test_util;

// One request put together from two log events, so body stays empty when no body event follows.
struct Logged {
  std::string method, path, body;
};

// The token and the relay address reach the client through the environment. The HTTP state is
// reset around each test so that nothing set up for one relay carries over to the next.
class MemoryRelay : public test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.set_env("DRAV_TOKEN", "tok");
    relay::testing::reset_relay_http();
  }
  void TearDown() override { relay::testing::reset_relay_http(); }

  // A fake relay answering `http` entries; the client points at it.
  void start(json http) {
    test::FakeRelayOptions o;
    o.scenario_json = json{{"http", std::move(http)}}.dump();
    relay_ = std::make_unique<test::FakeRelay>(o);
    ASSERT_TRUE(relay_->started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    // Has to come after the address is set, so that the client takes up the new one.
    relay::testing::reset_relay_http();
  }
  std::vector<Logged> requests() const {
    std::vector<Logged> out;
    for (const auto& line : relay_->log_lines()) {
      const auto j = json::parse(line);
      if (j["event"] == "request") out.push_back({j["method"], j["path"], ""});
      else if (j["event"] == "body" && !out.empty()) out.back().body = j["body"];
    }
    return out;
  }
  static json answer(const char* method, const char* path, int status, std::string body) {
    return json{{"method", method}, {"path", path}, {"status", status}, {"body", std::move(body)}};
  }
  static json list_answer(std::string body) { return answer("GET", "/v1/memory/list", 200, std::move(body)); }

  // The one event a worker sent.
  static MemoryEvent only_event(core::Receiver<MemoryEvent>& rx) {
    // try_recv does not wait, so this relies on the worker having sent its event before it
    // returned. The second call checks that nothing else was sent.
    auto got = rx.try_recv();
    EXPECT_TRUE(got);
    EXPECT_FALSE(rx.try_recv());
    // EXPECT does not stop the function, so a placeholder event is returned when none came; the
    // caller's own type check then fails.
    return got ? std::move(*got) : MemoryEvent{memory_event::ProjectId{}};
  }

  std::unique_ptr<test::FakeRelay> relay_;
};

TEST_F(MemoryRelay, AMixedListKeepsTheNotesThatRead) {
  // The second item has a number as its id, and the third has no id and a fractional created_at.
  // Both are dropped without losing the good one.
  start(json::array({list_answer(R"({"items":[{"id":"a","note":"x"},{"id":7},{"note":"y","created_at":1.5}]})")}));
  const auto items = relay::fetch_project_memory("p 1");
  ASSERT_EQ(items.size(), 1u);
  relay::MemoryItem want;
  want.id = "a";
  want.note = "x";
  EXPECT_EQ(items[0], want);
  // In the query a space is written as a plus, unlike the percent encoding used for ids in a path.
  EXPECT_EQ(requests().at(0).path, "/v1/memory/list?project_id=p+1&limit=200");

  // The body would read well, but the status decides: a 500 gives an empty list.
  start(json::array({answer("GET", "/v1/memory/list", 500, R"({"items":[{"id":"a"}]})")}));
  EXPECT_TRUE(relay::fetch_project_memory("p").empty());
}

TEST_F(MemoryRelay, PinAndEditSendOnlyWhatChangedToTheEncodedId) {
  // One prefix entry takes every PATCH.
  start(json::array({json{{"method", "PATCH"}, {"path_prefix", "/v1/memory/"}, {"status", 200}, {"body", "{}"}},
                     list_answer(R"({"items":[{"id":"n"}]})")}));
  struct Case {
    memory_action::Update update;
    const char* path;
    const char* body;
  };
  // An update holds an id, an optional new text and an optional pin state. A field left as nullopt
  // stays out of the body, while an empty text is a real change and is sent as "". Characters such
  // as #, / and ? are escaped because they would otherwise end or split the path.
  const Case cases[] = {
      {{"abc#1", std::nullopt, true}, "/v1/memory/abc%231", R"({"pinned":true})"},
      {{"a/b?c", std::nullopt, false}, "/v1/memory/a%2Fb%3Fc", R"({"pinned":false})"},
      {{"n-1.x_~", std::string("new text"), std::nullopt}, "/v1/memory/n-1.x_~", R"({"content":"new text"})"},
      {{"e", std::string(""), std::nullopt}, "/v1/memory/e", R"({"content":""})"},
  };
  // The relay and its log live through the whole loop. Each case adds a PATCH and a list request,
  // so seen goes 0, 2, 4, 6.
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto [tx, rx] = core::make_channel<MemoryEvent>(std::nullopt);
    memory_action_worker(std::move(tx), "proj", c.update);
    const auto log = requests();
    ASSERT_EQ(log.size(), seen + 2);
    EXPECT_EQ(log[seen].method, "PATCH");
    EXPECT_EQ(log[seen].path, c.path);
    // Compared as text, so the worker must write compact JSON without spaces.
    EXPECT_EQ(log[seen].body, c.body);
    EXPECT_EQ(log[seen + 1].path, "/v1/memory/list?project_id=proj&limit=200");
    seen = log.size();
    // Two requests give one event: the fresh list stands for the outcome of the change.
    const MemoryEvent e = only_event(rx);
    const auto* listed = std::get_if<memory_event::NotesListed>(&e);
    ASSERT_NE(listed, nullptr);
    ASSERT_EQ(listed->items.size(), 1u);
  }
}

TEST_F(MemoryRelay, DeleteSendsTheIdThenLists) {
  start(json::array({answer("POST", "/v1/memory/delete", 200, R"({"deleted":1})"), list_answer(R"({"items":[]})")}));
  auto [tx, rx] = core::make_channel<MemoryEvent>(std::nullopt);
  memory_action_worker(std::move(tx), "proj", memory_action::Delete{"n#1"});
  const auto log = requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "POST");
  // The id travels in the JSON body here, so it is sent as it is, with no URL encoding.
  EXPECT_EQ(json::parse(log[0].body), json({{"id", "n#1"}}));
  EXPECT_EQ(log[1].method, "GET");
  EXPECT_TRUE(std::holds_alternative<memory_event::NotesListed>(only_event(rx)));
}

TEST_F(MemoryRelay, ClearAllReportsWhetherTheConversationsGoToo) {
  struct Case {
    int status;
    const char* body;
    bool ok, wipe;
  };
  // The status alone decides ok, so a 200 with an empty body still counts. Conversations are wiped
  // only when the call succeeded and client_action is exactly delete_conversations; the last case
  // has the right action but a 500.
  const Case cases[] = {
      {200, R"({"deleted":3,"client_action":"delete_conversations"})", true, true},
      {200, "", true, false},
      {200, R"({"client_action":"something_else"})", true, false},
      {500, R"({"client_action":"delete_conversations"})", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    start(json::array({answer("POST", "/v1/memory/delete", c.status, c.body)}));
    auto [tx, rx] = core::make_channel<MemoryEvent>(std::nullopt);
    clear_memory_worker(std::move(tx));
    // Clearing sends a single request and, unlike the other actions, does not list the notes
    // afterwards.
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(json::parse(requests()[0].body), json({{"all", true}}));
    const MemoryEvent e = only_event(rx);
    const auto* cleared = std::get_if<memory_event::Cleared>(&e);
    ASSERT_NE(cleared, nullptr);
    EXPECT_EQ(cleared->ok, c.ok);
    EXPECT_EQ(cleared->delete_conversations, c.wipe);
  }
  // A relay nobody answers on.
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(test::closed_loopback_port()));
  relay::testing::reset_relay_http();
  // A refused connection must come back as a plain failure, not as an exception.
  EXPECT_FALSE(delete_project_memory(R"({"all":true})").ok);
}

TEST_F(MemoryRelay, ExportWritesTheGoldenLines) {
  // The second item arrives with its keys in another order, and the first note holds quotes, a
  // line break and a dash outside ASCII. The output must still have one fixed key order and one
  // line per note.
  start(json::array({list_answer(
      R"({"items":[{"id":"n1","project_id":"proj","note":"Use \"pnpm\"\nnot npm — ok","author":"","created_at":1700000000,"pinned":false,"mem_type":"fact"},)"
      R"({"mem_type":"rule","pinned":true,"created_at":-5,"author":"ada","note":"tabs","project_id":"proj","id":"n2"}]})")}));
  auto [tx, rx] = core::make_channel<MemoryEvent>(std::nullopt);
  export_memories_jsonl(std::move(tx), "proj");
  const fs::path file = settings::account_conversations_dir().parent_path() / "memories_export.jsonl";
  const MemoryEvent e = only_event(rx);
  const auto* exported = std::get_if<memory_event::Exported>(&e);
  ASSERT_NE(exported, nullptr);
  ASSERT_TRUE(exported->written);
  // written holds the number of notes and the path of the file.
  EXPECT_EQ(exported->written->first, 2u);
  EXPECT_EQ(exported->written->second, file);
  const auto golden = test::slurp(fs::path(DRAV_SOURCE_DIR) / "tests/app/tools/fixtures/memories_export.jsonl");
  // Compared with the stored fixture byte for byte, so a change in escaping or spacing shows up
  // here.
  EXPECT_EQ(test::slurp(file), golden);
  // Python's json reads each line back, keys in the written order.
  const std::string script =
      "import json,sys\n"
      "for l in open(sys.argv[1], encoding='utf-8'):\n"
      "    assert l.endswith('\\n')\n"
      "    print(','.join(json.loads(l).keys()))\n";
  // A raw line break inside a note would split its record and make json.loads fail. Python dicts
  // keep the order in which keys were read, so the printed names show the order in the file.
  auto py = platform::Command("/usr/bin/python3").arg("-c").arg(script).arg(file.string()).output();
  ASSERT_TRUE(py && py->status.success()) << (py ? py->stderr_text : "");
  EXPECT_EQ(py->stdout_text,
            "author,created_at,id,mem_type,note,pinned,project_id\nauthor,created_at,id,mem_type,note,pinned,project_id\n");

  // No notes: an empty file, "0".
  start(json::array({list_answer(R"({"items":[]})")}));
  auto [tx2, rx2] = core::make_channel<MemoryEvent>(std::nullopt);
  export_memories_jsonl(std::move(tx2), "");
  // An empty project id is still sent as an empty parameter instead of being left out.
  EXPECT_EQ(requests().at(0).path, "/v1/memory/list?project_id=&limit=200");
  const MemoryEvent e2 = only_event(rx2);
  ASSERT_TRUE(std::get<memory_event::Exported>(e2).written);
  EXPECT_EQ(std::get<memory_event::Exported>(e2).written->first, 0u);
  // The same path held two lines before, so this also shows that an export replaces the old
  // content.
  EXPECT_EQ(test::slurp(file), "");
}

TEST_F(MemoryRelay, TheIdentityThenTheListReachThePanel) {
  start(json::array({list_answer(R"({"items":[{"id":"n1","note":"first"},{"id":"n2","note":"second"}]})")}));
  ToolsPanel panel;
  panel.tab = ToolsTab::Memory;
  panel_frame_work(panel, home());  // the Memory tab starts the identity worker for the folder
  EXPECT_EQ(panel.project_identity, std::optional(home()));
  // loading is set as soon as the identity worker starts, before the list has been asked for.
  EXPECT_TRUE(panel.memory.loading);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Worker results enter the panel through panel_frame_work, so the loop has to keep calling it;
  // sleeping alone would never fill the rows. The time limit leads to the size check below.
  while (panel.memory.rows.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    panel_frame_work(panel, home());
  }
  ASSERT_EQ(panel.memory.rows.size(), 2u);
  EXPECT_EQ(panel.memory.rows[1].note, "second");
  EXPECT_FALSE(panel.project_id.empty());
  EXPECT_FALSE(panel.memory.loading);
  const auto log = requests();
  // Many frames have run by now, yet the list was requested once.
  ASSERT_EQ(log.size(), 1u);
  // The id is worked out for the temporary folder, so the expected path is built from the panel's
  // own value.
  EXPECT_EQ(log[0].path, "/v1/memory/list?project_id=" + relay::form_url_encode(panel.project_id) + "&limit=200");
}

TEST(MemoryRelayRecall, TheLastNotesComeFirst) {
  std::vector<relay::MemoryItem> items;
  for (int i = 1; i <= 8; ++i) {
    relay::MemoryItem m;
    m.note = "note " + std::to_string(i);
    // With now at 1000 the notes are 90 seconds old, and the age rounds down to "1 min ago".
    m.created_at = 1000 - 90;
    items.push_back(m);
  }
  // The items are in order from oldest to newest, so asking for 6 of 8 gives notes 8 down to 3.
  const auto six = relay::recent_notes_as_recalled(items, 6, 1000);
  ASSERT_EQ(six.size(), 6u);
  EXPECT_EQ(six.front().snippet, "note 8");
  EXPECT_EQ(six.back().snippet, "note 3");
  EXPECT_EQ(six.front().age, "1 min ago");
  EXPECT_EQ(six.front().similarity_pct, 0);
  const std::vector two(items.begin(), items.begin() + 2);
  const auto from_two = relay::recent_notes_as_recalled(two, 6, 1000);
  ASSERT_EQ(from_two.size(), 2u);
  EXPECT_EQ(from_two[0].snippet, "note 2");
  EXPECT_TRUE(relay::recent_notes_as_recalled({}, 6, 1000).empty());
  // A long note is cut at 80 characters; a time of 0 has no age.
  relay::MemoryItem long_note;
  // This makes 79 + 4 + 17 = 100 characters. The first 80 end in the space, which is dropped
  // before the ellipsis is added.
  long_note.note = std::string(79, 'a') + " bcd" + std::string(17, 'e');
  const auto cut = relay::recent_notes_as_recalled({long_note}, 6, 1000);
  EXPECT_EQ(cut[0].snippet, std::string(79, 'a') + "\u2026");
  EXPECT_EQ(cut[0].age, "");
}

TEST(MemoryTab, RowsFromItems) {
  relay::MemoryItem m;
  m.id = "x";
  m.note = "line one\n\n  line   two";
  m.mem_type = "fact";
  const MemoryRow r = memory_row_from_item(m);
  // The author and the time were left unset: the author falls back to "agent" and the age stays
  // blank.
  EXPECT_EQ(r.author, "agent");
  EXPECT_EQ(r.age, "");
  EXPECT_EQ(r.kind, "FACT");
  EXPECT_EQ(r.preview, "line one line two");
  // The preview folds runs of whitespace into single spaces, while the search key keeps the note
  // as written.
  EXPECT_EQ(r.search_key, "line one\n\n  line   two");
  std::string long_text;
  // Each piece is 6 characters long, 120 in all, which is enough to be cut.
  for (int i = 0; i < 20; ++i) long_text += "word" + std::to_string(i % 10) + "\n";
  m.note = long_text;
  const MemoryRow cut = memory_row_from_item(m);
  // 80 characters and the ellipsis. Counting bytes would give 83, as the ellipsis takes three in
  // UTF-8.
  EXPECT_EQ(core::char_count(cut.preview), 81u);
  EXPECT_TRUE(cut.preview.ends_with("\u2026"));
  EXPECT_EQ(cut.preview.find('\n'), std::string::npos);
}

TEST(MemoryTab, PinnedRowsComeFirstInAStableOrder) {
  auto row = [](std::string id, bool pinned, std::string note) {
    MemoryRow r;
    r.id = std::move(id);
    r.pinned = pinned;
    r.search_key = std::move(note);
    return r;
  };
  const std::vector rows = {row("a", false, "alpha"), row("b", true, "beta"), row("c", false, "gamma"),
                            row("d", true, "delta")};
  // The result holds indexes into rows, not copies: the pinned b and d come first as 1 and 3, then
  // a and c, each group in its old order.
  EXPECT_EQ(shown_memory_rows(rows, ""), (std::vector<std::size_t>{1, 3, 0, 2}));
  // The filter ignores case, and all four notes contain an a.
  EXPECT_EQ(shown_memory_rows(rows, "A"), (std::vector<std::size_t>{1, 3, 0, 2}));
  EXPECT_EQ(shown_memory_rows(rows, "ta"), (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(shown_memory_rows(rows, " alpha"), std::vector<std::size_t>{});  // not trimmed
}

TEST(MemoryTab, TheNotesSectionSaysWhyItIsEmpty) {
  // The flags are, in order, a list on its way, rows present and signed in. With no rows, loading
  // wins over the request to sign in.
  EXPECT_EQ(all_notes_empty_line(true, false, false), std::optional<std::string>("Loading\u2026"));
  EXPECT_EQ(all_notes_empty_line(false, false, false), std::optional<std::string>("Sign in to use memory."));
  EXPECT_EQ(all_notes_empty_line(false, false, true), std::optional<std::string>("No saved notes yet for this project."));
  // Rows that the filter hides: not "Loading…", even while a list is on its way.
  EXPECT_EQ(all_notes_empty_line(true, true, true), std::optional<std::string>("No saved notes yet for this project."));
}

// The marker is written to disk, so the test needs a temporary home, where consent has not been
// given yet.
class MemoryTabWindow : public test::TempHomeTest {};

TEST_F(MemoryTabWindow, GotItWritesTheConsentMarker) {
  const fs::path marker = settings::account_conversations_dir().parent_path() / "memory_consent";
  EXPECT_EQ(memory_consent_path(), marker);
  EXPECT_FALSE(has_memory_consent());
  ToolsPanel panel;
  panel.open = true;
  panel.tab = ToolsTab::Memory;
  test::UiHarness harness;
  const ui::Rect rect{{0, 0}, {300, 700}};
  auto frames = [&](int n) { harness.run(n, [&] { (void)show(panel, rect, std::nullopt); }); };
  frames(2);
  // The card's one button turns the pointer into a hand: find it down the card.
  std::optional<float> y;
  // Steps down in 3-pixel moves, with a frame after each one because the cursor shape is decided
  // while drawing. This finds the button without fixing its position, which depends on how the
  // text above it wraps.
  for (float at = 40; at < 300 && !y; at += 3) {
    harness.move_mouse(40, at);
    frames(1);
    if (harness.mouse_cursor() == ImGuiMouseCursor_Hand) y = at;
  }
  ASSERT_TRUE(y);
  harness.click(40, *y);
  frames(4);
  EXPECT_TRUE(panel.memory_consent);
  EXPECT_TRUE(has_memory_consent());
  EXPECT_EQ(test::slurp(marker), "1");
  // A newly created panel reads the marker back, so the card does not return after a restart.
  EXPECT_EQ(ToolsPanel::create(settings::DravSettings{}).memory_consent, true);
}

}  // namespace
}  // namespace drav::tools
