// The team-shared mirror against the fake relay's account mode: the mirror file, the item
// files, the conditional refresh, the item ids and the share and removal jobs.
#include <sys/stat.h>
#include <unistd.h>

#include "agent/relay_client/team_shared/team_shared.h"
#include "app/services/team_share.h"
#include "app/tabs/tab_config.h"
#include "app/agent/relay_client/team_fake.h"
#include "support/team_shared_items.h"

namespace drav::team_shared_test {
namespace {

using namespace drav::relay;

namespace fs = std::filesystem;
using json::Value;
using Kind = TeamSharedOutcome::Kind;

// Parses afresh on each call, so a test can edit versions or bodies in its own copy and post them
// back to the fake without touching what another test sees.
Value items_of_fixture() { return Value::parse(drav::test::kTeamSharedItems); }

// These bytes serve both ways: a refresh from the fixture items must write exactly this text, and
// a test may plant it on disk as an earlier mirror. DRAV_SOURCE_DIR keeps the path independent of
// the working directory.
std::string fixture_text() {
  return drav::test::TeamFakeTest::read_file(fs::path(DRAV_SOURCE_DIR) / "tests/fixtures/team/mirror.json");
}

// Sets version 1 and leaves updated_by and updated_at at their defaults. Without a body argument
// the body is an empty object, which the file writer must still cope with.
Item item(std::string id, std::string kind, std::string name, Value body = Value::object()) {
  Item i;
  i.id = std::move(id);
  i.kind = std::move(kind);
  i.name = std::move(name);
  i.version = 1;
  i.body = json::FreeValue(std::move(body));
  return i;
}

// Nanoseconds rather than whole seconds, so that a rewrite shortly after the first write still
// shows as a change. Gives -1 when stat fails.
std::int64_t mtime_ns(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
}

// Needed before a test expects parsed tab configs in the snapshot. The plain file output does not
// depend on it: NameTable gets its dev.toml without this call.
void install_tab_reader() { app::install_team_shared_hooks(); }

// ---- The mirror file ----

class TeamMirror : public drav::test::TeamFakeTest {};

// Each row is a whole mirror text and whether the reader accepts it. One bad item makes the whole
// mirror unreadable; it is not skipped.
TEST_F(TeamMirror, StrictReadingTable) {
  const std::string item_ok = R"({"id":"a","kind":"rules","name":"R","version":1,"body":{}})";
  // Builds a mirror with a replaceable head, so a row can spoil one top-level field and keep the
  // rest valid. The rows that call insert(1, ...) put their key right after the opening brace,
  // ahead of the head.
  auto mirror = [&](const std::string& items, const std::string& head = R"("format":1,"team_id":"t","team_name":"T","role":"r","access":"read")") {
    return "{" + head + ",\"items\":[" + items + "]}";
  };
  struct Case {
    const char* what;
    std::string text;
    bool readable;
  };
  // Numbers are judged by spelling as well as value: 1.0 and 1e2 are whole but refused. The two
  // large ones lie one past their range, 2^63 for a signed 64-bit version and 2^32 for an unsigned
  // 32-bit format. A body of null counts as present, a left-out body does not, while updated_by
  // may be either null or absent.
  const Case cases[] = {
      {"valid", mirror(item_ok), true},
      {"extra top-level key ignored", mirror(item_ok).insert(1, "\"extra\":[1],"), true},
      {"updated_by absent, updated_at absent", mirror(item_ok), true},
      {"updated_by null", mirror(R"({"id":"a","kind":"k","name":"n","version":1,"body":null,"updated_by":null})"), true},
      {"duplicate key in mirror", mirror(item_ok).insert(1, "\"role\":\"x\","), false},
      {"duplicate key in item", mirror(R"({"id":"a","id":"b","kind":"k","name":"n","version":1,"body":{}})"), false},
      {"item without body", mirror(R"({"id":"a","kind":"k","name":"n","version":1})"), false},
      {"version with a fraction", mirror(R"({"id":"a","kind":"k","name":"n","version":1.0,"body":{}})"), false},
      {"version with an exponent", mirror(R"({"id":"a","kind":"k","name":"n","version":1e2,"body":{}})"), false},
      {"version past i64", mirror(R"({"id":"a","kind":"k","name":"n","version":9223372036854775808,"body":{}})"), false},
      {"format past u32", mirror(item_ok, R"("format":4294967296,"team_id":"t","team_name":"T","role":"r","access":"read")"), false},
      {"negative format", mirror(item_ok, R"("format":-1,"team_id":"t","team_name":"T","role":"r","access":"read")"), false},
      {"access outside its words", mirror(item_ok, R"("format":1,"team_id":"t","team_name":"T","role":"r","access":"admin")"), false},
      {"missing team_id", mirror(item_ok, R"("format":1,"team_name":"T","role":"r","access":"none")"), false},
      {"text after the object", mirror(item_ok) + " x", false},
      {"an array instead of an object", R"([1,"t","T","r","read",[]])", false},
      {"empty object", "{}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_team_shared_mirror_text(c.text).has_value(), c.readable) << c.what;
}

TEST_F(TeamMirror, WritesCompactInDeclaredOrderWithSortedBodies) {
  Mirror m;
  m.team_id = "t1";
  m.team_name = "Acme";
  m.role = "owner";
  m.access = TeamAccess::Write;
  // The keys are out of order at two depths, z before a and y before b, so the expected text shows
  // that sorting reaches nested objects too.
  Item i = item("x", "drive_workflow", "Ünï", Value::parse(R"({"z":1,"a":{"y":2,"b":[]}})"));
  i.version = 9;
  i.updated_at = -3;
  m.items.push_back(i);
  // Mirror and item fields keep a fixed order while only the body is sorted. An unset updated_by
  // is written as null instead of being left out, and non-ASCII names go out as plain UTF-8, not
  // as escapes.
  EXPECT_EQ(*write_team_shared_mirror(m),
            R"({"format":1,"team_id":"t1","team_name":"Acme","role":"owner","access":"write","items":[)"
            R"({"id":"x","kind":"drive_workflow","name":"Ünï","version":9,"body":{"a":{"b":[],"y":2},"z":1},)"
            R"("updated_by":null,"updated_at":-3}]})");
  // Reading the output back shows that the writer stays within the strict reader's rules, also for
  // a negative updated_at.
  auto back = read_team_shared_mirror_text(*write_team_shared_mirror(m));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->items[0].updated_at, -3);
  EXPECT_EQ(back->access, TeamAccess::Write);
}

// A mirror that cannot be used is moved aside, so the next read finds no file and does not report
// the same damage again.
TEST_F(TeamMirror, DamagedOrOtherLayoutIsQuarantinedOnce) {
  const fs::path dir = home() / "ts";
  fs::create_directories(dir);
  EXPECT_FALSE(read_team_shared_mirror(dir));  // missing: nothing logged or moved
  EXPECT_TRUE(team_log().empty());
  // Three different reasons: a complete mirror with another format number, an object with no
  // fields, and a mirror whose only item lacks its body.
  for (const std::string& text : {std::string(R"({"format":2,"team_id":"t","team_name":"T","role":"r","access":"read","items":[]})"),
                                 std::string("{}"),
                                 std::string(R"({"format":1,"team_id":"t","team_name":"T","role":"r","access":"read","items":[{"id":"a","kind":"k","name":"n","version":1}]})")}) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(dir / "mirror.json") << text;
    EXPECT_FALSE(read_team_shared_mirror(dir));
    EXPECT_FALSE(fs::exists(dir / "mirror.json"));
    // The moved file keeps its bytes. From the second round on, a .corrupt file from the round
    // before is already there and has to be replaced.
    EXPECT_EQ(read_file(dir / "mirror.json.corrupt"), text);
  }
  // Exactly one log entry for each damaged file, and none from the read of the missing one.
  EXPECT_EQ(team_log(), (std::vector<std::string>(3, R"({"event":"team_shared","outcome":"quarantined","items":0})")));
}

// ---- Item files ----

class TeamItemFiles : public drav::test::TeamFakeTest {};

// Covers how item names turn into file names: trimming, replaced characters, the length limit,
// clashes, and kinds that get no file.
TEST_F(TeamItemFiles, NameTable) {
  const fs::path dir = home() / "team-shared";
  Mirror m;
  // "  ..Plan: a/b..  " loses its outer spaces and dots, then the colon and slash become
  // underscores: "Plan_ a_b". Names with nothing left become Untitled. The 100 x's are cut to 80.
  // The cup sign turns into an underscore while é stays.
  m.items = {
      item("1", "drive_notebook", "  ..Plan: a/b..  "),
      item("2", "drive_workflow", ""),
      item("3", "drive_workflow", "   "),
      item("4", "drive_workflow", "..."),
      item("5", "drive_workflow", std::string(100, 'x')),
      item("6", "drive_workflow", "Deploy"),
      item("7", "drive_workflow", "DEPLOY"),
      item("8", "drive_prompt", "Deploy"),
      item("9", "rules", "dev"),
      item("10", "tab_config", "dev"),
      item("11", "agent_profile", "Night shift"),
      item("12", "something_new", "Later"),
      item("13", "drive_env", "Café ☕"),
  };
  auto snap = write_shared_items_to_disk(dir, m);
  ASSERT_TRUE(snap) << snap.error().message;
  std::vector<std::string> names;
  // Paths are compared relative to the folder and with forward slashes, so the temporary home does
  // not enter the expected list.
  for (const SharedItemFile& f : snap->files) names.push_back(f.path.lexically_relative(dir).generic_string());
  // The files come in item order, and 13 items give 11 files because agent_profile and
  // something_new have none. Clashes ignore case, so DEPLOY gets " (2)" after Deploy even where
  // the file system could hold both. The extension and folder count as well: Deploy.prompt.json
  // and the two items named dev need no number.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "drive/Plan_ a_b.notebook.md",
                       "drive/Untitled.workflow.json",
                       "drive/Untitled (2).workflow.json",
                       "drive/Untitled (3).workflow.json",
                       "drive/" + std::string(80, 'x') + ".workflow.json",
                       "drive/Deploy.workflow.json",
                       "drive/DEPLOY (2).workflow.json",
                       "drive/Deploy.prompt.json",
                       "drive/dev.rules.md",
                       "tab_configs/dev.toml",
                       "drive/Café _.env.json",
                   }));
  for (const SharedItemFile& f : snap->files) EXPECT_TRUE(fs::is_regular_file(f.path)) << f.path;
  EXPECT_EQ(snap->mirror.items.size(), 13u);  // the kinds without files stay in the mirror
}

// Checks what goes into the files, and that only a tab config which parses also reaches the
// snapshot's tab_configs.
TEST_F(TeamItemFiles, ContentByKindAndTabConfigsThatRead) {
  install_tab_reader();
  const fs::path dir = home() / "team-shared";
  fs::create_directories(dir / "drive");
  // Planted before the write to stand for an item that is no longer shared; no item below produces
  // this name.
  std::ofstream(dir / "drive" / "gone.rules.md") << "old";
  Mirror m;
  // The rules item has a body without the markdown key, and the tab config "bad" is valid TOML
  // whose name has the wrong type.
  m.items = {
      item("w", "drive_workflow", "W", Value::parse(R"({"name":"W","cmd":"ls é","args":[],"env":{}})")),
      item("r", "rules", "No markdown", Value::parse(R"({"text":"x"})")),
      item("n", "drive_notebook", "N", Value::parse(R"({"markdown":"# N\n"})")),
      item("good", "tab_config", "good", Value::parse(R"({"toml":"name = \"good\"\n"})")),
      item("bad", "tab_config", "bad", Value::parse(R"({"toml":"name = 5\n"})")),
  };
  auto snap = write_shared_items_to_disk(dir, m);
  ASSERT_TRUE(snap) << snap.error().message;
  // JSON kinds are written for people to read: sorted keys, two-space indents, é unescaped and no
  // newline at the end.
  EXPECT_EQ(read_file(dir / "drive/W.workflow.json"),
            "{\n  \"args\": [],\n  \"cmd\": \"ls é\",\n  \"env\": {},\n  \"name\": \"W\"\n}");
  EXPECT_TRUE(fs::exists(dir / "drive/No markdown.rules.md"));
  // A missing markdown value gives an empty file, not a missing one and not an error for the whole
  // write.
  EXPECT_EQ(read_file(dir / "drive/No markdown.rules.md"), "");
  EXPECT_EQ(read_file(dir / "drive/N.notebook.md"), "# N\n");
  EXPECT_EQ(read_file(dir / "tab_configs/bad.toml"), "name = 5\n");
  EXPECT_FALSE(fs::exists(dir / "drive" / "gone.rules.md"));  // stale files go with the folder
  // bad.toml was written to disk above, yet it is left out here. A config that does not read costs
  // only its own entry, and the write as a whole still succeeds.
  ASSERT_EQ(snap->tab_configs.size(), 1u);
  EXPECT_EQ(snap->tab_configs[0].path, dir / "tab_configs/good.toml");
  // static_pointer_cast makes no check at run time, so the type named here has to be the one the
  // installed reader created.
  auto config = std::static_pointer_cast<const app::TabConfig>(snap->tab_configs[0].config);
  EXPECT_EQ(config->name, "good");
  EXPECT_EQ(config->path, dir / "tab_configs/good.toml");
}

// A regular file occupies the path, so the first subfolder cannot be made. The error comes back as
// a value that names the step and the cause.
TEST_F(TeamItemFiles, AFileWhereTheFolderShouldBeStopsBeforeTabConfigs) {
  const fs::path dir = home() / "team-shared";
  std::ofstream(home() / "team-shared") << "not a folder";
  Mirror m;
  m.items = {item("r", "rules", "R")};
  auto snap = write_shared_items_to_disk(dir, m);
  ASSERT_FALSE(snap);
  EXPECT_EQ(snap.error().message, "could not create drive (not a directory)");
}

// Loading does more than read the mirror: it also rebuilds the item files from it, so leftovers
// from an earlier state disappear and missing files return without any request to the relay.
TEST_F(TeamItemFiles, LoadPublishesWhatIsOnDiskForTheSignedInAccount) {
  const fs::path dir = team_shared_dir();
  fs::create_directories(dir / "drive");
  std::ofstream(dir / "drive" / "stale.workflow.json") << "{}";
  std::ofstream(dir / "mirror.json") << fixture_text();
  load_team_shared_mirror();
  auto snap = team_shared_items();
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->mirror.items.size(), 5u);
  EXPECT_FALSE(fs::exists(dir / "drive" / "stale.workflow.json"));
  EXPECT_TRUE(fs::exists(dir / "drive" / "Deploy app.workflow.json"));
  EXPECT_TRUE(fs::exists(dir / "library" / "prompts" / "fix-tests.md"));
}

// ---- Refresh ----

class TeamRefresh : public drav::test::TeamFakeTest {
 protected:
  // Extra keys are laid over the default state, so a test can add a setting such as etag or
  // replace the items altogether.
  void start_team(Value extra = Value::object()) {
    Value state = {{"items", items_of_fixture()}};
    state.update(extra);
    start(state);
  }
};

// Follows the normal cycle: a first fetch with no tag that writes everything, then a second that
// sends the stored tag and must leave the disk alone.
TEST_F(TeamRefresh, UpdatedWritesTheFixtureThenA304ChangesNothing) {
  start_team();
  auto first = fetch_team_shared();
  ASSERT_EQ(first.kind, Kind::Updated) << first.error;
  EXPECT_EQ(first.items, 5u);
  const fs::path mirror = team_shared_dir() / "mirror.json";
  // Compared byte for byte, so any change to the key order or spacing the writer uses has to be
  // matched in the fixture file.
  EXPECT_EQ(read_file(mirror), fixture_text());
  ASSERT_TRUE(team_shared_items());
  EXPECT_EQ(team_shared_etag(), "\"g1\"");
  // The fetch only returns its outcome; the log entry comes from this separate call. That is why
  // the test logs both outcomes itself and finds exactly two entries at the end.
  log_team_shared_outcome(first);

  // Contents alone would not reveal a rewrite with the same bytes, so the modification times of
  // the mirror and of one item file are kept for comparison.
  const auto before = mtime_ns(mirror);
  const auto drive_before = mtime_ns(team_shared_dir() / "drive" / "Deploy app.workflow.json");
  auto second = fetch_team_shared();
  log_team_shared_outcome(second);
  EXPECT_EQ(second.kind, Kind::Unchanged);
  EXPECT_EQ(mtime_ns(mirror), before);
  EXPECT_EQ(mtime_ns(team_shared_dir() / "drive" / "Deploy app.workflow.json"), drive_before);

  const auto seen = requests();
  ASSERT_EQ(seen.size(), 7u);  // list, five items, list
  EXPECT_EQ(seen[0].header("if-none-match"), std::nullopt);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer tok-team");
  EXPECT_EQ(seen[1].path, "/v1/team/shared/wf-deploy-1");
  // Index 6 is the second list request, after one list and five items. It carries the tag with its
  // quotes, just as it was stored.
  EXPECT_EQ(seen[6].header("if-none-match"), "\"g1\"");
  EXPECT_EQ(team_log(), (std::vector<std::string>{R"({"event":"team_shared","outcome":"updated","items":5})",
                                                  R"({"event":"team_shared","outcome":"unchanged","items":5})"}));
}

// Only the snapshot is cleared here, while the tag and the files remain. The relay then answers
// that nothing changed and sends no items, so they have to come from the mirror on disk.
TEST_F(TeamRefresh, A304WithoutASnapshotRepublishesTheMirrorOnDisk) {
  start_team();
  ASSERT_EQ(fetch_team_shared().kind, Kind::Updated);
  publish_team_shared_items(nullptr);
  auto again = fetch_team_shared();
  EXPECT_EQ(again.kind, Kind::Unchanged);
  EXPECT_EQ(again.items, 5u);
  ASSERT_TRUE(team_shared_items());
}

// Versions decide which items are downloaded again, but updated_by comes from the list, so it can
// change without a new download.
TEST_F(TeamRefresh, UnchangedVersionsAreReusedWithTheListsUpdatedBy) {
  start_team();
  ASSERT_EQ(fetch_team_shared().kind, Kind::Updated);
  Value items = items_of_fixture();
  items[0]["updated_by"] = "carol@example.com";  // same version
  items[1]["version"] = 3;                       // changed
  items[1]["body"] = {{"markdown", "Use spaces."}};
  control("POST", "/__fake/team_shared", {{"items", items}});
  // Counted after the control call, so the difference covers only the fetch below.
  const std::size_t before = requests().size();
  ASSERT_EQ(fetch_team_shared().kind, Kind::Updated);
  auto seen = requests();
  // One list request and one item. Of the five items only rules-style-1 has a new version;
  // wf-deploy-1 changed its updated_by alone and is not asked for.
  ASSERT_EQ(seen.size(), before + 2);
  EXPECT_EQ(seen[before + 1].path, "/v1/team/shared/rules-style-1");
  auto snap = team_shared_items();
  for (const Item& i : snap->mirror.items) {
    if (i.id == "wf-deploy-1") {
      EXPECT_EQ(i.updated_by, "carol@example.com");
    }
    if (i.id == "rules-style-1") {
      EXPECT_EQ(i.version, 3);
    }
  }
  EXPECT_EQ(read_file(team_shared_dir() / "drive" / "Style.rules.md"), "Use spaces.");
}

// A matching version allows reuse only within the same team. The items keep their versions here,
// yet a different team id makes all five load again.
TEST_F(TeamRefresh, ANewTeamIdFetchesEveryItem) {
  // With tags switched off in the fake the second list comes in full, so the item requests depend
  // on the team id and not on a tag.
  start_team({{"etag", false}});
  ASSERT_EQ(fetch_team_shared().kind, Kind::Updated);
  EXPECT_EQ(team_shared_etag(), std::nullopt);
  control("POST", "/__fake/team_shared", {{"team", {{"id", "t2"}, {"name", "Other"}}}});
  const std::size_t before = requests().size();
  ASSERT_EQ(fetch_team_shared().kind, Kind::Updated);
  auto seen = requests();
  // Six more requests: the list and five items.
  EXPECT_EQ(seen.size(), before + 6);
  EXPECT_EQ(seen[before].header("if-none-match"), std::nullopt);  // no tag was stored
  EXPECT_EQ(team_shared_items()->mirror.team_name, "Other");
}

TEST_F(TeamRefresh, NoTeamItemsRemoveTheLocalMirror) {
  // Five ways for the relay to say that this account has no team items. Each round starts a new
  // fake and a full mirror, so the removal is tested from the same state every time.
  for (const char* mode : {"404", "501", "disabled", "no_team", "access_none"}) {
    SCOPED_TRACE(mode);
    start_team();
    ASSERT_EQ(fetch_team_shared().kind, Kind::Updated);
    ASSERT_TRUE(fs::exists(team_shared_dir()));
    control("POST", "/__fake/team_shared", {{"mode", mode}});
    // These answers count as Dropped, not Failed: the folder, the snapshot and the tag go
    // together. A tag left behind could bring a 304 with no local items to go with it.
    auto o = fetch_team_shared();
    EXPECT_EQ(o.kind, Kind::Dropped);
    EXPECT_EQ(team_shared_outcome_line(o), R"({"event":"team_shared","outcome":"dropped","items":0})");
    EXPECT_FALSE(fs::exists(team_shared_dir()));
    EXPECT_FALSE(team_shared_items());
    EXPECT_EQ(team_shared_etag(), std::nullopt);
    // Nothing local any more: nothing is created and the outcome is unchanged.
    auto again = fetch_team_shared();
    EXPECT_EQ(again.kind, Kind::Unchanged);
    EXPECT_FALSE(fs::exists(team_shared_dir()));
    // Ends this round's fake before start_team brings up the next one.
    relay_->stop();
  }
}

// Tests both sides of the limit: 1048576 bytes, which is 1024 * 1024, is accepted and one byte
// more is refused. The list has no objects, so no item request follows and the size is all that
// differs.
TEST_F(TeamRefresh, TheListAnswerIsCappedAtOneMebibyte) {
  start_team();
  const Value list = {{"enabled", true}, {"team", {{"id", "t1"}, {"name", "Acme"}}}, {"access", "read"},
                      {"objects", Value::array()}};
  fault({{"method", "GET"}, {"path", "/v1/team/shared"}, {"status", 200}, {"body", list}, {"pad_to", 1048576}});
  EXPECT_EQ(fetch_team_shared().kind, Kind::Updated);
  fault({{"method", "GET"}, {"path", "/v1/team/shared"}, {"status", 200}, {"body", list}, {"pad_to", 1048577}});
  auto o = fetch_team_shared();
  EXPECT_EQ(o.kind, Kind::Failed);
  EXPECT_EQ(o.error, "the answer was 1048577 bytes");
  EXPECT_EQ(team_shared_outcome_line(o), R"({"event":"team_shared","outcome":"failed","items":0})");
}

// A refresh is all or nothing: one bad item answer fails it, even though the list was good.
TEST_F(TeamRefresh, FailuresTable) {
  start_team();
  struct Case {
    Value fault;
    std::string error;
  };
  // The last row is one byte over 512 KiB (512 * 1024 = 524288), the limit for a single item,
  // which is half that of the list. In the item rows the list itself is answered normally.
  const Case cases[] = {
      {{{"path", "/v1/team/shared"}, {"status", 500}, {"body", ""}}, "the relay answered 500"},
      {{{"path", "/v1/team/shared"}, {"status", 200}, {"body", "{nope"}}, "the answer was not JSON"},
      {{{"path", "/v1/team/shared/wf-deploy-1"}, {"status", 403}, {"body", ""}}, "an item answered 403"},
      {{{"path", "/v1/team/shared/wf-deploy-1"}, {"status", 200}, {"body", "[]"}}, "an item was not JSON"},
      {{{"path", "/v1/team/shared/wf-deploy-1"}, {"status", 200}, {"body", {{"id", ""}}}}, "an item had no id"},
      {{{"path", "/v1/team/shared/wf-deploy-1"}, {"status", 200}, {"body", {{"id", "x"}}}, {"pad_to", 524289}},
       "an item was 524289 bytes"},
  };
  for (const Case& c : cases) {
    fault(c.fault);
    auto o = fetch_team_shared();
    EXPECT_EQ(o.kind, Kind::Failed);
    EXPECT_EQ(o.error, c.error);
    // Checked after every row, since no fetch in this test succeeds: neither a mirror file nor a
    // snapshot may appear from partial data.
    EXPECT_FALSE(fs::exists(team_shared_dir() / "mirror.json"));
    EXPECT_FALSE(team_shared_items());
  }
  // Nothing is expected to listen on port 1 of the local host, so the connection itself fails and
  // there is no status to report.
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:1");
  relay::testing::reset_relay_http();
  EXPECT_EQ(fetch_team_shared().error, "the relay could not be reached");
}

// The session is dropped while an item answer is still on its way. The fetch has to notice this
// before it writes, or the old account's items would land on disk after the sign-out.
TEST_F(TeamRefresh, ASignOutAfterTheListAnswerWritesNothing) {
  start_team();
  // The delay holds the first item's answer back for 1.5 s, which leaves time to sign out in the
  // middle of the refresh.
  fault({{"method", "GET"}, {"path", "/v1/team/shared/wf-deploy-1"}, {"status", 200}, {"delay_ms", 1500},
         {"body", items_of_fixture()[0]}});
  TeamSharedOutcome o;
  std::thread t([&] { o = fetch_team_shared(); });
  // Waits for the second request, meaning the list is answered and the item asked for. The wait is
  // limited to 200 * 10 ms, so a fetch that never gets there cannot hang the test.
  for (int i = 0; i < 200 && requests().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  settings::forget_saved_session();
  // The thread writes o through a reference, so o may be read only after the join.
  t.join();
  EXPECT_EQ(o.kind, Kind::Abandoned);
  EXPECT_EQ(team_shared_outcome_line(o), R"({"event":"team_shared","outcome":"abandoned","items":0})");
  EXPECT_FALSE(fs::exists(team_shared_dir() / "mirror.json"));
  EXPECT_FALSE(team_shared_items());
}

// Walks one gate through its states in order: a due check, a check too early, a taken gate, a
// reset and a signed-out check. Each step builds on the time and gate state left by the one
// before.
TEST_F(TeamRefresh, TheFrameCheckKeepsItsIntervalsAndTheGate) {
  start_team();
  const auto t0 = TeamRefreshClock::now();
  refresh_team_shared_if_due(t0);
  // The refresh runs in the background, so the test polls for its snapshot, for at most 5 s.
  for (int i = 0; i < 500 && !team_shared_items(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(team_shared_items());
  // The snapshot can appear before the background refresh has let go of the gate. Claiming the
  // gate here proves that it has finished, and the claim is then given back.
  for (int i = 0; i < 500 && !try_begin_team_shared_refresh(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  end_team_shared_refresh();
  // The time recorded is the one passed in, not the moment when the refresh ended; the interval
  // counts from there.
  EXPECT_EQ(last_team_shared_refresh(), t0);
  const std::size_t after_first = requests().size();
  refresh_team_shared_if_due(t0 + std::chrono::seconds(899));  // a snapshot exists: 900 s
  EXPECT_EQ(last_team_shared_refresh(), t0);
  // Taken gate: the frame check gives up; a share's refresh leaves its mark instead.
  ASSERT_TRUE(try_begin_team_shared_refresh());
  // At 900 s the check is due, but the gate is held, so it must leave the recorded time alone.
  // Otherwise the missed refresh would count as done and wait another full interval.
  refresh_team_shared_if_due(t0 + std::chrono::seconds(900));
  EXPECT_EQ(last_team_shared_refresh(), t0);
  refresh_team_shared_now();
  // The mark is the cleared time and the cleared tag: the next check is due at once, and its list
  // request goes out without a condition.
  EXPECT_EQ(last_team_shared_refresh(), std::nullopt);
  EXPECT_EQ(team_shared_etag(), std::nullopt);
  end_team_shared_refresh();
  EXPECT_EQ(requests().size(), after_first);
  // Sign-in and sign-out reset the time, the tag and the snapshot.
  note_team_shared_refresh(t0);
  // The time had already been cleared above, so it was set again just before this call. Without
  // that, the check for nullopt would pass even if signing out reset nothing.
  settings::forget_saved_session();
  EXPECT_EQ(last_team_shared_refresh(), std::nullopt);
  EXPECT_FALSE(team_shared_items());
  // Signed out, the check claims and releases the gate without a request.
  refresh_team_shared_if_due(t0);
  // The time is recorded although nothing was sent, so a signed-out program waits for the interval
  // instead of trying at each check.
  EXPECT_EQ(last_team_shared_refresh(), t0);
  EXPECT_TRUE(try_begin_team_shared_refresh());
  end_team_shared_refresh();
  EXPECT_EQ(requests().size(), after_first);
}

// The local mirror is loaded before the relay is asked, and its versions then serve to compare
// against the list.
TEST_F(TeamRefresh, TheStartUpRefreshPublishesTheDiskMirrorThenFetches) {
  start_team();
  fs::create_directories(team_shared_dir());
  std::ofstream(team_shared_dir() / "mirror.json") << fixture_text();
  // The fetch then finds every version unchanged and asks for no item.
  refresh_team_shared();
  auto seen = requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/v1/team/shared");
  // The outcome is "updated" although no item was downloaded: the list came in full, and all five
  // items were taken from the loaded mirror.
  EXPECT_EQ(team_log(), (std::vector<std::string>{R"({"event":"team_shared","outcome":"updated","items":5})"}));
  // Succeeds only if the refresh released the gate when it finished.
  EXPECT_TRUE(try_begin_team_shared_refresh());
  end_team_shared_refresh();
}

// A poisoned gate counts as one that cannot be claimed. The callers give up without a request and
// without recording a time.
TEST_F(TeamRefresh, APoisonedGateLetsNoRefreshStart) {
  start_team();
  testing::poison_team_refresh_gate(true);
  EXPECT_FALSE(try_begin_team_shared_refresh());
  refresh_team_shared_if_due(TeamRefreshClock::now());
  refresh_team_shared();  // only the load; returns instead of waiting
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(last_team_shared_refresh(), std::nullopt);
  // The gate outlives this test, so it has to be restored or later tests in the same process could
  // not start a refresh.
  testing::poison_team_refresh_gate(false);
}

// While the locks are poisoned, reads give empty results and writes are dropped, so callers see
// nothing to show instead of a crash.
TEST_F(TeamRefresh, DamagedSnapshotAndStatusLocksReadAsNothing) {
  auto snap = std::make_shared<TeamSharedSnapshot>();
  publish_team_shared_items(snap);
  set_team_shared_etag("\"g1\"");
  testing::poison_team_snapshot(true);
  EXPECT_FALSE(team_shared_items());
  EXPECT_EQ(team_shared_etag(), std::nullopt);
  publish_team_shared_items(nullptr);  // leaves the old value in place
  set_team_share_status("dropped");
  EXPECT_TRUE(take_team_share_statuses().empty());
  testing::poison_team_snapshot(false);
  // Compares the pointers, so this is the same snapshot object as before and not an equal copy.
  EXPECT_EQ(team_shared_items(), snap);
  EXPECT_EQ(team_shared_etag(), "\"g1\"");
}

// ---- Item ids ----

TEST(TeamItemId, Table) {
  // id_prefix is everything before the six-character digest at the end of an id.
  struct Case {
    const char* kind;
    std::string name;
    const char* seed;
    std::string id_prefix;  // the digest is checked apart
  };
  // Two complete ids pin the digest itself. The id is the path an item is shared under, so a
  // different digest would send the next share of the same object to a new path.
  EXPECT_EQ(team_shared_item_id("drive_workflow", "Deploy app", "deploy.workflow.json"), "wf-deploy-app-a55f83");
  EXPECT_EQ(team_shared_item_id("connector_list", "Recommended connectors", "recommended"),
            "conn-recommended-connectors-553502");
  // Letters are lower-cased, and each run of other characters becomes one dash, with none kept at
  // the ends. Non-ASCII letters count as other characters, so the Japanese name leaves nothing and
  // gives "tab-". The name part is cut at 40: 39 a's and " b" become 39 a's, a dash and b; the cut
  // falls right after the dash, which is then dropped too. Unknown kinds use "item".
  const Case cases[] = {
      {"rules", "  Hello, World!  ", "s", "rules-hello-world-"},
      {"tab_config", "日本語", "s", "tab-"},
      {"skill", "Ärger über Öl", "s", "skill-rger-ber-l-"},
      {"whatever", "X", "s", "item-x-"},
      {"mcp_server", std::string(45, 'a'), "s", "mcp-" + std::string(40, 'a') + "-"},
      {"prompt", std::string(39, 'a') + " b", "s", "prompt-" + std::string(39, 'a') + "-"},
      {"agent_profile", "a--b", "s", "profile-a-b-"},
  };
  for (const Case& c : cases) {
    const std::string id = team_shared_item_id(c.kind, c.name, c.seed);
    EXPECT_EQ(id.substr(0, id.size() - 6), c.id_prefix) << c.name;
  }
  // The digest follows kind and seed, not the name.
  const std::string a = team_shared_item_id("rules", "One", "seed");
  // "rules-one-" and "rules-two-" are both ten characters long, so substr(10) leaves just the
  // digest.
  EXPECT_EQ(team_shared_item_id("rules", "Two", "seed").substr(10), a.substr(10));
  EXPECT_NE(team_shared_item_id("rules", "One", "other"), a);
}

// ---- Sharing and removing ----

class TeamShare : public drav::test::TeamFakeTest {
 protected:
  // Sharing also triggers a refresh with its own GETs; keeping only PUT and DELETE lets a test
  // count the changes sent, in the order they arrived.
  std::vector<Seen> writes() const {
    std::vector<Seen> out;
    for (auto& s : requests())
      if (s.method == "PUT" || s.method == "DELETE") out.push_back(s);
    return out;
  }
  // Taking the texts also empties the queue, so each check sees only those added since the last
  // one.
  std::vector<std::string> texts() { return take_team_share_statuses(); }
};

TEST_F(TeamShare, AListedItemIsUpdatedWithItsVersionAsPrecondition) {
  start({{"items", items_of_fixture()}});
  ASSERT_EQ(fetch_team_shared().kind, Kind::Updated);
  // The local mirror lists this id at version 7, which goes out as the If-Match value. A change
  // made by someone else meanwhile is then refused instead of overwritten.
  share_team_item_job("wf-deploy-1", "drive_workflow", "Deploy app", Value{{"command", "make ship"}}, {});
  auto w = writes();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].method, "PUT");
  EXPECT_EQ(w[0].header("if-match"), "\"7\"");
  EXPECT_EQ(texts(), (std::vector<std::string>{"Updated \u201cDeploy app\u201d for your team."}));
  // The refresh that follows is unconditional and brings version 8.
  auto seen = requests();
  // wf-deploy-1 is the first item in the list, so its being the last request shows that the other
  // four were reused and not fetched again.
  EXPECT_EQ(seen.back().path, "/v1/team/shared/wf-deploy-1");
  for (const Item& i : team_shared_items()->mirror.items)
    if (i.id == "wf-deploy-1") {
      EXPECT_EQ(i.version, 8);
    }
}

TEST_F(TeamShare, ANewItemIsSharedWithoutPreconditionAndGetsItsNotes) {
  // No items and no earlier refresh, so the id is not in any local mirror: the share carries no
  // If-Match and reads "Shared", not "Updated".
  start({});
  const std::string id = team_shared_item_id("rules", "Style", "style.rules.md");
  share_team_item_job(id, "rules", "Style", Value{{"markdown", "Tabs."}}, {"First note.", "Second note."});
  auto w = writes();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].path, "/v1/team/shared/" + id);
  EXPECT_EQ(w[0].header("if-match"), std::nullopt);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Shared \u201cStyle\u201d with your team. First note. Second note."}));
  // Reads the item back from the fake's own state, which shows what was stored and not just what
  // was sent.
  auto body = control("GET", "/__fake/team_shared")["items"][0];
  EXPECT_EQ(body["kind"], "rules");
  EXPECT_EQ(body["body"]["markdown"], "Tabs.");
}

TEST_F(TeamShare, AnswersBecomeOneTextEach) {
  start({{"items", items_of_fixture()}});
  struct Case {
    const char* method;
    long status;
    Value body;
    const char* text;
  };
  // A share counts as confirmed only with a whole version above zero, so 0, "7" and 1.5 all fail
  // in spite of status 200. A non-empty message from the relay wins over the built-in text, as the
  // two 403 rows show; an empty one falls back to it. A removal needs status 200 and a real true:
  // 204 is a refusal and the string "true" confirms nothing.
  const Case cases[] = {
      {"PUT", 200, Value{{"version", 0}}, "The relay did not confirm the share."},
      {"PUT", 200, Value{{"version", "7"}}, "The relay did not confirm the share."},
      {"PUT", 200, Value{{"version", 1.5}}, "The relay did not confirm the share."},
      {"PUT", 200, "not json", "The relay did not confirm the share."},
      {"PUT", 403, "", "Only the team's owner or an admin can share with the team."},
      {"PUT", 401, "", "Sign in to share with your team."},
      {"PUT", 409, Value{{"message", ""}}, "The relay refused (409)."},
      {"PUT", 403, Value{{"message", "Seats ran out."}}, "Seats ran out."},
      {"DELETE", 204, "", "The relay refused (204)."},
      {"DELETE", 200, Value{{"deleted", "true"}}, "The relay did not confirm the removal."},
  };
  for (const Case& c : cases) {
    fault({{"method", c.method}, {"path_prefix", "/v1/team/shared/"}, {"status", c.status}, {"body", c.body}});
    if (std::string_view(c.method) == "PUT")
      share_team_item_job("x", "rules", "X", Value::object(), {"a note"});
    else
      remove_team_item_worker("x", "X", 3);
    // Comparing the whole list also shows that "a note" is left out when a share fails, and that
    // no second text follows.
    EXPECT_EQ(texts(), (std::vector<std::string>{c.text})) << c.status;
  }
  // A stale version: the fake's own 412 with its message.
  remove_team_item_worker("rules-style-1", "Style", 1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Someone changed this item meanwhile; refresh and try again."}));
  // Version 2 is the one the fake holds for this item, so the same removal that failed with 1 now
  // goes through.
  remove_team_item_worker("rules-style-1", "Style", 2);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Removed \u201cStyle\u201d from your team."}));
  EXPECT_EQ(writes().back().header("if-match"), "\"2\"");
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:1");
  relay::testing::reset_relay_http();
  share_team_item_job("x", "rules", "X", Value::object(), {});
  EXPECT_EQ(texts(), (std::vector<std::string>{"Drav could not reach the relay."}));
}

TEST_F(TeamShare, AnUnreadableDriveObjectSendsNothing) {
  start({});
  const fs::path root = home() / "drive";
  fs::create_directories(root / "ops");
  // Valid JSON but an array, so an object file needs more than correct syntax to be shared.
  std::ofstream(root / "ops" / "broken.workflow.json") << "[1]";
  share_drive_object_job(root, root / "ops" / "broken.workflow.json", "drive_workflow", "workflow");
  share_drive_object_job(root, root / "missing.rules.md", "rules", "rules");
  // The quoted name is the file name without its folder and its kind's extension.
  EXPECT_EQ(texts(), (std::vector<std::string>{"\u201cbroken\u201d could not be read, so it was not shared.",
                                               "\u201cmissing\u201d could not be read, so it was not shared."}));
  EXPECT_TRUE(requests().empty());
  std::ofstream(root / "ops" / "deploy.workflow.json") << R"({"command":"make"})";
  share_drive_object_job(root, root / "ops" / "deploy.workflow.json", "drive_workflow", "workflow");
  ASSERT_EQ(writes().size(), 1u);
  // The name is "deploy", but the seed is the path relative to the drive root, with its folder.
  // Files of the same name in different folders therefore get different ids.
  EXPECT_EQ(writes()[0].path,
            "/v1/team/shared/" + team_shared_item_id("drive_workflow", "deploy", "ops/deploy.workflow.json"));
}

// Forgetting clears the folder, the snapshot and the tag together, so that joining again starts
// from nothing.
TEST_F(TeamShare, LeavingTheTeamForgetsTheMirror) {
  start({{"items", items_of_fixture()}});
  ASSERT_EQ(fetch_team_shared().kind, Kind::Updated);
  forget_team_shared_data();
  EXPECT_FALSE(fs::exists(team_shared_dir()));
  EXPECT_FALSE(team_shared_items());
  EXPECT_EQ(team_shared_etag(), std::nullopt);
  const std::size_t before = requests().size();
  ASSERT_EQ(fetch_team_shared().kind, Kind::Updated);
  // The first request after forgetting is the list, and it has to go without a tag: a 304 would
  // bring no items, and there is no mirror left to take them from.
  EXPECT_EQ(requests()[before].header("if-none-match"), std::nullopt);
}

}  // namespace
}  // namespace drav::team_shared_test
