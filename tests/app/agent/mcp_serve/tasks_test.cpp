// The task table, its endings and the task processes, with fake relay runs and real child
// processes (tests/mcp/fake_task.py, sh).
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "drav/core/clock.h"
#include "drav/core/thread.h"
#include "mcp_fixture.h"
#include "settings/data_dirs.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::mcp_serve;
using namespace drav::mcp_serve::fixture;
using json::Value;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Clears the variable on leaving the scope, even when an ASSERT returns early, so one test's limit
// cannot reach the next. A value set before the test is not restored. The name is kept as a
// pointer and must outlive the guard, as the string literals used here do.
struct EnvGuard {
  explicit EnvGuard(const char* n) : name(n) {}
  ~EnvGuard() { ::unsetenv(name); }
  // A null pointer stands for "unset", which the tables use for their default row.
  void set(const char* v) { v ? ::setenv(name, v, 1) : ::unsetenv(name); }
  const char* name;
};

TEST(TaskTable, LimitsFromTheEnvironment) {
  EnvGuard tasks("DRAV_MCP_MAX_TASKS"), secs("DRAV_MCP_TASK_MAX_SECS"), ask("DRAV_MCP_ASK_SECS");
  // A readable number is held to the range 1 to 16, so "0" gives 1 and "100" gives 16. Text that
  // is no unsigned number gives the default 4, which includes "-3" and a lone "+". Surrounding
  // spaces and a leading plus are accepted.
  const std::pair<const char*, std::uint64_t> limit[] = {
      {nullptr, 4}, {"0", 1}, {"100", 16}, {"abc", 4}, {"-3", 4}, {" 7 ", 7}, {"+2", 2}, {"", 4}, {"+", 4}};
  for (auto [v, want] : limit) {
    tasks.set(v);
    EXPECT_EQ(task_limit(), want) << (v ? v : "unset");
  }
  // The range is 60 to 86400 with 3600 as the default. A number too large for 64 bits counts as
  // unreadable and gives 3600, not the upper bound.
  const std::pair<const char*, std::uint64_t> deadline[] = {
      {nullptr, 3600}, {"10", 60}, {"100000", 86400}, {" 900 ", 900}, {"99999999999999999999", 3600}};
  for (auto [v, want] : deadline) {
    secs.set(v);
    EXPECT_EQ(task_deadline_secs(1000, 0), want) << (v ? v : "unset");
  }
  secs.set(nullptr);
  // The task has to end a minute before its run expires: 600 seconds left minus 60 gives 540. With
  // 30 seconds left, or an expiry already past, the floor of 60 applies. An expiry of 0, as in the
  // loop above, sets no such bound.
  EXPECT_EQ(task_deadline_secs(1000, 1000 + 600), 540u);  // a run that expires in 10 minutes
  EXPECT_EQ(task_deadline_secs(1000, 1030), 60u);
  EXPECT_EQ(task_deadline_secs(1000, 500), 60u);
  // Same scheme with a range of 30 to 3600 and a default of 600; 31 shows that values just inside
  // the range pass unchanged.
  const std::pair<const char*, long> asks[] = {{nullptr, 600}, {"", 600}, {"abc", 600}, {"-5", 600}, {"5", 30},
                                               {"30", 30},     {"31", 31}, {"7200", 3600}};
  for (auto [v, want] : asks) {
    ask.set(v);
    EXPECT_EQ(ask_limit().count(), want) << (v ? v : "unset");
  }
}

TEST(TaskTable, FolderPermissionsByComponents) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folders.
  fs::path root = fs::temp_directory_path() / ("mcpperm-" + std::to_string(::getpid()));
  fs::create_directories(root / "a" / "b");
  fs::create_directories(root / "ab");
  fs::create_symlink(root / "a", root / "link");
  std::string a = (root / "a").string();
  // The first path is trimmed before use. The relative and the empty path grant both rights but
  // must match nothing; if either did, the first expectation would see run as true.
  std::vector<settings::McpFolderGrant> grants = {{" " + a + " ", true, false}, {"relative", true, true}, {"", true, true}};
  EXPECT_EQ(folder_permissions(grants, (root / "a" / "b").string()), std::make_pair(true, false));
  // "ab" begins with the text of "a" but is a sibling, so a plain prefix comparison would wrongly
  // pass the grant on.
  EXPECT_EQ(folder_permissions(grants, (root / "ab").string()), std::make_pair(false, false));
  // The link resolves to the same folder, and the rights of matching grants add up: edit from the
  // first and run from this one give both.
  grants.push_back({(root / "link").string(), false, true});
  EXPECT_EQ(folder_permissions(grants, a), std::make_pair(true, true));
  fs::remove_all(root);
}

// Holds a task table together with the fake relay it reports to, and stops the tasks that are left
// when the test ends. Without a launcher it uses the scripted fake task. A clock passed in is used
// by reference, so it has to live at least as long as whatever still reads it.
struct Table {
  explicit Table(core::Clock& c = core::system_clock(), std::shared_ptr<TaskLauncher> l = nullptr)
      : runs(std::make_shared<FakeRuns>()),
        table(std::make_shared<TaskTable>(runs, l ? l : fake_task_launcher(c), c)) {}
  ~Table() {
    // The flag is raised before the sweep so that a start arriving meanwhile can see it, rather
    // than add a task behind the sweep.
    table->stopping = true;
    stop_all_tasks(*table);
  }
  // Gives a request that passes the checks, so a test changes just the field it is about. The task
  // text doubles as the script of the fake task, with steps separated by semicolons, as in
  // "grandchild;hang".
  StartRequest request(std::string task, std::string folder = "/tmp") {
    StartRequest r;
    r.folder = std::move(folder);
    r.task = std::move(task);
    r.api_key = "drav_sk_x";
    r.client = "Tester";
    return r;
  }
  // Must stay declared before table: members are initialised in this order, and the table is built
  // from runs.
  std::shared_ptr<FakeRuns> runs;
  std::shared_ptr<TaskTable> table;
};

TEST(TaskTable, StartRefusals) {
  drav::test::TempHome home;
  Table t;
  fs::path file = fs::path(home.root()) / "plain.txt";
  std::ofstream(file) << "x";
  // Each of these characters takes two bytes in UTF-8, so the text has 100,000 characters in
  // 200,000 bytes. That tells a limit on characters from a limit on bytes.
  std::string hundred_k;
  for (int i = 0; i < 100000; ++i) hundred_k += "\u00e9";
  // A null message means that the row checks the code alone.
  struct Case {
    std::function<void(StartRequest&)> change;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {[](StartRequest& r) { r.api_key = "  "; }, "missing_api_key", nullptr},
      {[](StartRequest& r) { r.folder = "rel/dir"; }, "invalid_folder", "start_task: folder must be an absolute path."},
      {[](StartRequest& r) { r.folder = "   "; }, "invalid_folder", "start_task: folder must be an absolute path."},
      {[](StartRequest& r) { r.folder = "/nonexistent/mcp/x"; }, "invalid_folder", "start_task: folder does not exist."},
      {[&](StartRequest& r) { r.folder = file.string(); }, "invalid_folder", "start_task: folder is not a directory."},
      {[](StartRequest& r) { r.task = " \n "; }, "invalid_task", "start_task: task is 1\u2013100,000 characters."},
      {[&](StartRequest& r) { r.task = hundred_k + "x"; }, "invalid_task", nullptr},
      {[](StartRequest& r) { r.model = "GPT-4"; }, "invalid_model", "start_task: model is a Drav model id or \"auto\"."},
      {[](StartRequest& r) { r.model = std::string(81, 'a'); }, "invalid_model", nullptr},
  };
  for (const auto& c : cases) {
    // A new request for each row keeps one row's change from causing the next row's refusal.
    auto req = t.request("end:done");
    c.change(req);
    auto r = start_task(t.table, req);
    ASSERT_FALSE(r) << c.code;
    EXPECT_EQ(r.error().code, c.code);
    if (c.message) {
      EXPECT_EQ(r.error().message, c.message);
    }
  }
  // Here the key is absent, while the first row of the table has a blank one; both are refused as
  // missing.
  auto r = start_task(t.table, [&] { auto q = t.request("end:done"); q.api_key.reset(); return q; }());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "Drav's MCP server needs a Drav API key. Create one at https://drav.dev/account#api-keys and set it as "
            "DRAV_API_KEY in this server's configuration.");
  // Each relay condition is switched back before the next is tried, so a refusal can only come
  // from the one under test.
  t.runs->keys = false;
  r = start_task(t.table, t.request("end:done"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "own_keys_missing");
  t.runs->keys = true;
  t.runs->refuse = StartError{"credits_exhausted", "No credits left."};
  r = start_task(t.table, t.request("end:done"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "No credits left.");
  t.runs->refuse.reset();
  // A refused start leaves nothing behind; accepted edge values start.
  EXPECT_TRUE(list_tasks(*t.table)["tasks"].empty());
  // Cutting two bytes removes one whole character and the "x" replaces it, which makes exactly
  // 100,000 characters, the longest task accepted. The spaces around the model and the folder are
  // there to show that both are trimmed.
  auto ok = t.request(hundred_k.substr(0, hundred_k.size() - 2) + "x");
  ok.model = " acme/model-2.5:fast ";
  ok.folder = " /tmp ";
  ASSERT_TRUE(start_task(t.table, ok));
}

TEST(TaskTable, StartAnswerAndStatus) {
  drav::test::TempHome home;
  Table t;
  auto req = t.request("end:done");
  req.grants = {{"/tmp", true, false}};
  auto r = start_task(t.table, req);
  ASSERT_TRUE(r) << r.error().message;
  std::string id = (*r)["task_id"];
  // An id is sixteen lowercase hexadecimal digits, and the relay run is opened under that same id.
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(t.runs->opened, std::vector<std::string>{id});
  EXPECT_EQ(json::write_value_text(*r), R"({"deadline_secs":3600,"folder":"/tmp","permissions":{"ask":false,"edit":true,"run":false},"run":{"run_id":"run-1"},"status":"running","task_id":")" + id + R"("})");
  // The id is accepted with spaces around it. The 50 is a wait in seconds: the call returns early
  // once the task has ended, so no polling is needed.
  auto s = get_task(*t.table, "  " + id + " ", 50);
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)["status"], "done");
  EXPECT_EQ((*s)["tool_calls"], 3);
  EXPECT_EQ((*s)["files_changed"], 1);
  // An ending without a message leaves the member out instead of sending empty text, and the run's
  // token stays out of the status.
  EXPECT_FALSE(s->contains("message"));
  EXPECT_FALSE(s->contains("token"));
  EXPECT_EQ(t.runs->closes(), (std::vector<std::pair<std::string, std::string>>{{"run-1", "done"}}));
  EXPECT_FALSE(get_task(*t.table, "nope", 0));
  // Cancelling an ended task reports it and leaves the relay alone.
  auto c = cancel_task(*t.table, id);
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)["status"], "done");
  // Still the single close from the task's own end; a second one would mean that the cancel had
  // reached the relay.
  EXPECT_EQ(t.runs->closes().size(), 1u);
}

// A launcher whose thread cannot start answers at once instead of leaving the start waiting
// for a process nobody launches; a later start still gets one.
TEST(TaskTable, ALauncherThatCannotStartItsThreadSaysSo) {
  drav::test::TempHome home;
  ProcessLauncher launcher(core::system_clock(), "/bin/sh", std::vector<std::string>{"-c", "exit 0"});
  // Makes the start of the thread with this name fail until the name is cleared. It is cleared
  // before the first ASSERT, because an early return would otherwise leave the refusal in force
  // for later tests.
  core::testing::refuse_thread_starts("mcp-launcher");
  auto refused = launcher.launch_task_process("tok");
  core::testing::refuse_thread_starts("");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "cannot start the task process: Resource temporarily unavailable");
  // The same launcher is used again, so a failed thread start must not be remembered as a launcher
  // already running.
  auto launched = launcher.launch_task_process("tok");
  ASSERT_TRUE(launched) << launched.error().message;
  EXPECT_TRUE(launched->handle);
}

// Counting the running tasks and taking a place have to be one step: if twenty starts could each
// see a free place before any took it, more than four would get through.
TEST(TaskTable, TwentyConcurrentStartsNeverRunFive) {
  drav::test::TempHome home;
  EnvGuard limit("DRAV_MCP_MAX_TASKS");
  limit.set("4");
  // The exec turns the shell into the sleep itself, so each task is one process that stays alive
  // until it is stopped.
  auto launcher = std::make_shared<ProcessLauncher>(core::system_clock(), "/bin/sh",
                                                    std::vector<std::string>{"-c", "exec sleep 300"});
  Table t(core::system_clock(), launcher);
  // The starters count from their own threads, hence the atomics. A refusal with another code is
  // counted in neither, so 4 and 16 together account for the twenty starts.
  std::atomic<int> ok{0}, busy{0};
  std::vector<std::thread> starters;
  for (int i = 0; i < 20; ++i)
    starters.emplace_back([&] {
      auto r = start_task(t.table, t.request("x"));
      if (r) ++ok;
      else if (r.error().code == "too_many_tasks") ++busy;
    });
  for (auto& s : starters) s.join();
  EXPECT_EQ(ok, 4);
  EXPECT_EQ(busy, 16);
  EXPECT_EQ(count_running_tasks(*t.table), 4u);
  EXPECT_EQ(t.runs->opened.size(), 4u);  // refusals at the limit never open a run
  // An ended task frees its place.
  auto all = list_tasks(*t.table)["tasks"];
  std::string first = all[0]["task_id"];
  // The cancel returns with the outcome already recorded, which is why the next start can take the
  // place without waiting.
  auto c = cancel_task(*t.table, first);
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)["ending"], "cancelled");
  EXPECT_EQ((*c)["message"], "the task was cancelled");
  EXPECT_TRUE(start_task(t.table, t.request("x")));
}

// Maps how a task says it ended to the code its relay run is closed with. The match is exact and
// case-sensitive: "done" stays done, while "Done", an empty ending or an unknown word becomes
// failed.
TEST(TaskEndings, EndingCodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"done", "done"},           {"error", "relay_error"},         {"rate_limited", "relay_error"},
      {"auth_required", "relay_error"}, {"credits_exhausted", "relay_error"}, {"stopped", "cancelled"},
      {"cancelled", "cancelled"}, {"deadline", "deadline"},         {"server_stopped", "server_stopped"},
      {"approval_expired", "approval_expired"}, {"own_keys_missing", "own_keys_missing"},
      {"approval_unreachable", "approval_refused"}, {"context_exceeded", "failed"}, {"vanished", "failed"},
      {"Done", "failed"},         {"", "failed"}};
  for (auto [ending, code] : cases) EXPECT_EQ(task_ending_code(ending), code) << ending;
}

TEST(TaskEndings, ResultTexts) {
  // Dereferences the parse result unchecked, which holds only because the texts below are valid
  // JSON literals.
  auto v = [](const char* t) { return *json::parse_value(t); };
  EXPECT_EQ(task_result_text(v(R"({"task_id":"t1","status":"running","elapsed_secs":12})")),
            "Task t1 is still running (12 s so far). Call get_task again (wait_seconds up to 50) to wait for it.");
  // A finished task keeps the blank line before its result even when the result is empty, whereas
  // an ended one adds its last words only if there are some.
  EXPECT_EQ(task_result_text(v(R"({"task_id":"t1","status":"done","files_changed":2,"tool_calls":5,"result":""})")),
            "Task t1 finished: 2 file(s) changed, 5 tool call(s).\n\n");
  EXPECT_EQ(task_result_text(v(R"({"task_id":"t1","status":"ended","ending":"error","result":""})")),
            "Task t1 ended (error): no reason given.");
  EXPECT_EQ(task_result_text(v(R"({"task_id":"t1","status":"ended","ending":"error","message":"boom","result":"half"})")),
            "Task t1 ended (error): boom.\n\nWhat it said before it ended:\n\nhalf");
  // An id that is not text and a missing ending are each shown as a question mark, so an odd
  // record still gives a sentence.
  EXPECT_EQ(task_result_text(v(R"({"task_id":5,"status":"ended"})")), "Task ? ended (?): no reason given.");
}

// Compares the whole status text before and after the outcome is set, so an extra member would
// show as well as a missing one.
TEST(TaskEndings, StatusRecordAndElapsed) {
  core::ManualClock clock;
  McpTask t;
  t.task_id = "abc";
  t.folder = "/w";
  t.run_id = "r";
  // Set so that the exact comparison below would fail if the token ever got into the status.
  t.token = "secret-token";
  t.started_at = clock.steady_now();
  t.started_unix = 1700000000;
  t.asked_of_you = 2;
  // The manual clock moves only here, so the elapsed time is exactly 3900 seconds.
  clock.advance(3900s);
  EXPECT_EQ(json::write_value_text(task_status_json(t, clock)),
            R"({"approvals_asked_of_you":2,"elapsed_secs":3900,"folder":"/w","permissions":{"ask":false,"edit":false,"run":false},"run_id":"r","started_unix":1700000000,"status":"running","task_id":"abc"})");
  // The outcome brings in ending, result, counters and the approvals group. Its asked count of 1
  // is what the task reported; approvals_asked_of_you stays at 2 because the table counts that one
  // itself.
  End e = task_outcome("error", "");
  e.result = "";
  e.approvals_asked = 1;
  t.outcome = e;
  EXPECT_EQ(json::write_value_text(task_status_json(t, clock)),
            R"({"approvals":{"approved":0,"asked":1,"denied":0},"approvals_asked_of_you":2,"elapsed_secs":3900,"ending":"error","files_changed":0,"folder":"/w","permissions":{"ask":false,"edit":false,"run":false},"result":"","run_id":"r","started_unix":1700000000,"status":"ended","task_id":"abc","tool_calls":0})");
}

// The watchdog gives a task 60 seconds beyond its deadline to end by itself. With a deadline of 60
// the limit is 120: at 119 seconds the task still runs, at 121 it has been stopped.
TEST(TaskEndings, SilentTaskEndsAtTheWatchdog) {
  drav::test::TempHome home;
  // Outlives the detached watchdogs, which read it until they see their task's end.
  static core::ManualClock clock;
  EnvGuard secs("DRAV_MCP_TASK_MAX_SECS");
  secs.set("60");
  Table t(clock);
  auto r = start_task(t.table, t.request("hang"));
  ASSERT_TRUE(r);
  std::string id = (*r)["task_id"];
  EXPECT_EQ((*r)["deadline_secs"], 60);
  clock.advance(119s);
  // A real pause, so that a watchdog acting too early has time to do so and be noticed.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ((*get_task(*t.table, id, 0))["status"], "running");
  clock.advance(2s);
  Value s;
  // The watchdog works on another thread, so the test polls for up to 4 seconds of real time.
  for (int i = 0; i < 400; ++i) {
    s = *get_task(*t.table, id, 0);
    if (s["status"] != "running") break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(s["ending"], "deadline");
  EXPECT_EQ(s["message"], "the task ran past its time limit and was stopped");
  EXPECT_EQ(t.runs->closes(), (std::vector<std::pair<std::string, std::string>>{{"run-1", "deadline"}}));
}

// Looks through the command lines in /proc for the marker, so it works on Linux only. Arguments
// are separated there by null bytes, which become spaces before the search. A command line that
// names fake_task counts only if it also contains python3.
bool process_with_marker(const std::string& marker) {
  for (auto& e : fs::directory_iterator("/proc")) {
    // slurp reads a process that ends meanwhile as empty; an ifstream iterator throws.
    std::string s = drav::test::slurp(e.path() / "cmdline");
    for (auto& c : s)
      if (c == '\0') c = ' ';
    if (s.find(marker) != std::string::npos && s.find("fake_task") == std::string::npos) return true;
    if (s.find(marker) != std::string::npos && s.find("python3") != std::string::npos) return true;
  }
  return false;
}

TEST(TaskProcess, EnvironmentOfTheTask) {
  drav::test::TempHome home;
  ::setenv("DRAV_API_KEY", "drav_sk_server", 1);
  ::setenv("DRAV_TOKEN", "server-token", 1);
  // The server's own key and token are in the environment by now, so a child that simply inherited
  // it would have both.
  Table t;
  fs::path dump = fs::path(home.root()) / "env.json";
  auto r = start_task(t.table, t.request("envdump:" + dump.string() + ";end:done"));
  ASSERT_TRUE(r);
  // The dump comes before the end in the script, so a status of done means that the file can be
  // read.
  EXPECT_EQ((*get_task(*t.table, std::string((*r)["task_id"]), 50))["status"], "done");
  ::unsetenv("DRAV_API_KEY");
  ::unsetenv("DRAV_TOKEN");
  std::ifstream f(dump);
  std::string text((std::istreambuf_iterator<char>(f)), {});
  auto env = json::parse_value(text);
  ASSERT_TRUE(env);
  EXPECT_FALSE(env->contains("DRAV_API_KEY"));
  // The token is replaced by the one of this run, while the server's key is removed altogether.
  EXPECT_EQ((*env)["DRAV_TOKEN"], "tok-1");
  fs::path tasks_dir = settings::user_data_root() / "mcp-tasks";
  // The task gets a data folder of its own below the user's data root, and the folder exists once
  // the task has run.
  EXPECT_EQ((*env)["XDG_DATA_HOME"], tasks_dir.string());
  EXPECT_TRUE(fs::is_directory(tasks_dir));
}

TEST(TaskProcess, CancelEndsTheWholeTree) {
  drav::test::TempHome home;
  // The process id keeps the search from matching a task left by another test process.
  std::string marker = "mcp-marker-" + std::to_string(::getpid());
  Table t(core::system_clock(), fake_task_launcher(core::system_clock(), marker));
  auto r = start_task(t.table, t.request("grandchild;hang"));
  ASSERT_TRUE(r);
  std::string id = (*r)["task_id"];
  // The grandchild must have been seen before the cancel; otherwise finding no process afterwards
  // would prove nothing.
  for (int i = 0; i < 200 && !process_with_marker(marker); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(process_with_marker(marker));
  auto c = cancel_task(*t.table, id);
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)["status"], "ended");
  EXPECT_EQ((*c)["ending"], "cancelled");
  bool gone = false;
  // Processes may take a moment to leave /proc after they are killed, so they get up to a second.
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = !process_with_marker(marker);
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "a process of the task outlived its cancel";
  // Leaves time for a second close from another thread to arrive; the comparison after it allows
  // just one.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(t.runs->closes(), (std::vector<std::pair<std::string, std::string>>{{"run-1", "cancelled"}}));
  EXPECT_EQ((*get_task(*t.table, id, 0))["ending"], "cancelled");
}

TEST(TaskProcess, ReportsAndHowTheyEnd) {
  drav::test::TempHome home;
  EnvGuard limit("DRAV_MCP_MAX_TASKS");
  // The scripts run side by side, and there are more of them than the default limit of four.
  limit.set("16");
  Table t;
  struct Case {
    const char* script;
    const char* ending;
    const char* relay;
  };
  // A line that is not a report is skipped, and the end after it still counts. Invalid UTF-8
  // instead closes the reading, so the end sent 0.2 seconds later is lost and the task counts as
  // vanished. The last column is the code the relay gets for that ending.
  const Case cases[] = {
      {"garbage;end:done", "done", "done"},
      {"exit", "vanished", "failed"},
      {"nonutf8;sleep:0.2;end:done", "vanished", "failed"},
      {"end:error", "error", "relay_error"},
      {"end:done;ask:edit:late", "done", "done"},  // an ask after the end is never read
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    auto r = start_task(t.table, t.request(c.script));
    ASSERT_TRUE(r) << c.script;
    ids.push_back((*r)["task_id"]);
  }
  // The tasks are waited for only after the last one has started, in order of their ids, so each
  // status lines up with its row.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto s = *get_task(*t.table, ids[i], 50);
    EXPECT_EQ(s["ending"], cases[i].ending) << cases[i].script;
    if (std::string(cases[i].ending) == "vanished") {
      EXPECT_EQ(s["message"], "the task's process ended without reporting how (it may have crashed)");
    }
    if (std::string(cases[i].ending) == "error") {
      EXPECT_EQ(s["status"], "ended");
      EXPECT_EQ(s["message"], "scripted error");
    }
    std::string run_id = s["run_id"];
    // Without this flag a run that was never closed would pass, because the loop below would
    // compare nothing.
    bool found = false;
    for (auto& [rid, ending] : t.runs->closes())
      if (rid == run_id) {
        EXPECT_EQ(ending, cases[i].relay) << cases[i].script;
        found = true;
      }
    EXPECT_TRUE(found) << cases[i].script;
  }
}

TEST(TaskProcess, EndThenHangIsStoppedAboutFiveSecondsLater) {
  drav::test::TempHome home;
  Table t;
  auto r = start_task(t.table, t.request("end:done;hang"));
  ASSERT_TRUE(r);
  std::string id = (*r)["task_id"];
  auto began = std::chrono::steady_clock::now();
  auto s = *get_task(*t.table, id, 50);
  auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(s["status"], "done");
  // The fake task puts the verdicts it received into its result; this script asks nothing, so the
  // list is empty.
  EXPECT_EQ(s["result"], "verdicts: ");
  // The outcome is recorded after the graceful stop, which waited out its 5 seconds.
  EXPECT_GT(took, 4500ms);
  // Far below the 50 seconds that get_task may wait, so the call came back because the task was
  // stopped and not because the wait ran out.
  EXPECT_LT(took, 9s);
}

// Plays the person who is asked: hands out the prepared verdicts in order, answers Denied once
// they are used up, and keeps the messages. It answers at once and ignores the time limit. The
// lock is there because the asks do not come from the test's own thread.
struct ScriptedAsker final : ApprovalAsker {
  std::mutex mu;
  std::vector<AskVerdict> verdicts;
  std::vector<std::string> messages;
  AskVerdict ask_approval(const std::string& message, std::chrono::milliseconds) override {
    std::lock_guard g(mu);
    messages.push_back(message);
    AskVerdict v = verdicts.empty() ? AskVerdict::Denied : verdicts.front();
    if (!verdicts.empty()) verdicts.erase(verdicts.begin());
    return v;
  }
};

TEST(TaskProcess, AsksAreCountedAnsweredAndRefusedWithoutAsk) {
  drav::test::TempHome home;
  Table t;
  auto asker = std::make_shared<ScriptedAsker>();
  // One verdict for each ask of the script, in the same order, so the result also shows that no
  // answer reached the wrong ask.
  asker->verdicts = {AskVerdict::Approved, AskVerdict::Expired, AskVerdict::Denied};
  auto req = t.request("ask:edit:mcp.json;ask:command:make;ask:secret_read:.env;end:done");
  // An asker alone is not enough: the second half passes one but leaves this flag unset, and its
  // asker is never called.
  req.can_ask = true;
  req.asker = asker;
  auto r = start_task(t.table, req);
  ASSERT_TRUE(r);
  auto s = *get_task(*t.table, std::string((*r)["task_id"]), 50);
  EXPECT_EQ(s["result"], "verdicts: approved,expired,denied");
  EXPECT_EQ(s["approvals_asked_of_you"], 3);
  ASSERT_EQ(asker->messages.size(), 3u);
  // The kind of the ask picks the sentence, so edit speaks of changing a file and secret_read of
  // reading one that may hold secrets. The folder stands in the sentence and the detail follows on
  // its own.
  EXPECT_TRUE(asker->messages[0].starts_with("Drav's task in /tmp wants to change a file:\n\nmcp.json\n\n"));
  EXPECT_TRUE(asker->messages[2].starts_with("Drav's task in /tmp wants to read a file that may hold secrets:"));
  // Without ask the application is never asked, yet the ask is counted.
  auto quiet = std::make_shared<ScriptedAsker>();
  auto req2 = t.request("ask:edit:x;end:done");
  req2.asker = quiet;
  auto r2 = start_task(t.table, req2);
  ASSERT_TRUE(r2);
  auto s2 = *get_task(*t.table, std::string((*r2)["task_id"]), 50);
  // The task gets a plain denial and can carry on to its end, instead of waiting for an answer
  // that nobody will give.
  EXPECT_EQ(s2["result"], "verdicts: denied");
  EXPECT_EQ(s2["approvals_asked_of_you"], 1);
  EXPECT_TRUE(quiet->messages.empty());
}

// How the number is written matters, not only its value. Plain integers are capped at 50, even one
// too large for 64 bits. A fraction, an exponent, a sign or quotes give 0, so 10.0 and 1e1 do not
// wait although both equal ten.
TEST(ToolsCall, WaitSecondsReading) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {R"({"wait_seconds":120})", 50}, {R"({"wait_seconds":10.0})", 0}, {R"({"wait_seconds":2.5})", 0},
      {R"({"wait_seconds":-1})", 0},   {R"({"wait_seconds":"10"})", 0}, {R"({"wait_seconds":1e1})", 0},
      {R"({"wait_seconds":7})", 7},    {R"({})", 0},                    {R"({"wait_seconds":99999999999999999999})", 50},
      {R"({"wait_seconds":1e20})", 0}};
  for (auto [args, want] : cases) {
    std::string line = std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_task","arguments":)") + args + "}}";
    auto msg = classify_rpc_line(line);
    // The reader gets the raw line beside the parsed arguments, so both have to come from the same
    // message.
    EXPECT_EQ(read_wait_seconds(msg.params["arguments"], line), want) << args;
  }
}

TEST(ToolsCall, ResultsOverTheLoop) {
  drav::test::TempHome home;
  LoopRun run(fake_task_launcher(core::system_clock()), std::make_shared<FakeRuns>(), core::system_clock());
  {
    // The server's loop runs while the test changes the grants, so the change is made under their
    // lock.
    std::lock_guard g(run.grants_mu);
    run.grants = {{"/tmp", true, false}};
  }
  run.send(call_line(1, "list_tasks", Value::object()));
  EXPECT_EQ(run.next(), R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"0 task(s) started by this server.","type":"text"}],"isError":false,"structuredContent":{"tasks":[]}}})");
  // Arguments that are an array count as having none, so the id is empty and the sentence shows
  // two spaces where it would stand.
  run.send(call_line(2, "get_task", Value::array({"x"})));
  EXPECT_EQ(run.next(), R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"No task  was started by this server (tasks live as long as the server does).","type":"text"}],"isError":true,"structuredContent":{"error":"unknown_task","task_id":""}}})");
  // An unknown id is sent back exactly as it came, spaces included, though the lookup itself
  // trims.
  run.send(call_line(3, "cancel_task", Value::object({{"task_id", " zz "}})));
  EXPECT_EQ(run.next_value()["result"]["structuredContent"]["task_id"], " zz ");
  run.send(call_line(4, "start_task", Value::object({{"folder", "nope"}, {"task", "x"}})));
  EXPECT_EQ(run.next(), R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"start_task: folder must be an absolute path.","type":"text"}],"isError":true,"structuredContent":{"error":"invalid_folder","message":"start_task: folder must be an absolute path."}}})");
  // No initialize has been sent yet, so the application cannot be asked and the command right that
  // the grant lacks reads "not available".
  run.send(call_line(5, "start_task", Value::object({{"folder", "/tmp"}, {"task", "end:done"}})));
  auto v = run.next_value();
  std::string id = v["result"]["structuredContent"]["task_id"];
  EXPECT_EQ(v["result"]["content"][0]["text"],
            "Started task " + id + " in /tmp. Read its result with get_task (wait_seconds up to 50). Drav may read and "
            "search here; editing files: allowed by your folder permission; running commands: not available (grant "
            "the folder in Drav \u25B8 Settings \u25B8 Profiles \u25B8 Other apps).");
  // The same grant asked by an application that can be asked.
  run.send(R"({"jsonrpc":"2.0","id":6,"method":"initialize","params":{"capabilities":{"elicitation":{}}}})");
  (void)run.next();
  // The grant is the same, but the application has now declared elicitation, which turns the
  // missing right into one that is asked for each time.
  run.send(call_line(7, "start_task", Value::object({{"folder", "/tmp"}, {"task", "end:done"}})));
  auto text = std::string(run.next_value()["result"]["content"][0]["text"]);
  EXPECT_NE(text.find("running commands: asked of you each time."), std::string::npos) << text;
  // Asks for the first of the two tasks and lets the server hold the answer back until that task
  // has ended.
  run.send(call_line(8, "get_task", Value::object({{"task_id", id}, {"wait_seconds", 50}})));
  auto done = run.next_value();
  EXPECT_EQ(done["result"]["content"][0]["text"], "Task " + id + " finished: 1 file(s) changed, 3 tool call(s).\n\nverdicts: ");
  EXPECT_EQ(done["result"]["isError"], false);
}

TEST(TaskProcess, EndOfInputStopsEveryTask) {
  drav::test::TempHome home;
  auto runs = std::make_shared<FakeRuns>();
  LoopRun run(fake_task_launcher(core::system_clock()), runs, core::system_clock());
  // Declaring elicitation makes the first task's ask go out to the application, where this test
  // leaves it unanswered.
  run.send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{"elicitation":{}}}})");
  (void)run.next();
  run.send(call_line(1, "start_task", Value::object({{"folder", "/tmp"}, {"task", "ask:edit:x;end:done"}})));
  std::string id = run.next_value()["result"]["structuredContent"]["task_id"];
  run.send(call_line(2, "start_task", Value::object({{"folder", "/tmp"}, {"task", "hang"}})));
  // The first task's ask and the answer to the second start come in either order.
  auto first = run.next_value();
  auto second = run.next_value();
  // A request from the server carries a method and an answer does not, which tells the two lines
  // apart in either order.
  auto& ask = first.contains("method") ? first : second;
  auto& started = first.contains("method") ? second : first;
  EXPECT_EQ(ask["method"], "elicitation/create");
  EXPECT_EQ(started["id"], 2);
  auto began = std::chrono::steady_clock::now();
  // The end of input tells the server to stop. The bound of 10 seconds shows that neither the open
  // ask nor the hanging task holds the stop up.
  run.close_input();
  run.join();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  // The table is still readable after the loop has ended, so the outcomes can be checked without
  // the wire.
  auto all = list_tasks(*run.server->table)["tasks"];
  ASSERT_EQ(all.size(), 2u);
  for (auto& s : all) EXPECT_EQ(s["ending"], "server_stopped");
  auto closes = runs->closes();
  // One close for each task: the stop must not leave a run open on the relay or close one twice.
  ASSERT_EQ(closes.size(), 2u);
  for (auto& [rid, ending] : closes) EXPECT_EQ(ending, "server_stopped");
  // No start is taken after the stop.
  auto r = start_task(run.server->table, [] { StartRequest q; q.folder = "/tmp"; q.task = "x"; q.api_key = "k"; return q; }());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "server_stopping");
}

}  // namespace

namespace {

// Lets four makers of an outcome meet: the task's own process, a cancel, the watchdog and the stop
// of the table. Whichever comes first decides the ending, so the test does not check which it is,
// only that there is one and that the run was closed exactly once.
TEST(TaskEndings, OneOutcomeAndOneCloseUnderRaces) {
  drav::test::TempHome home;
  // One clock serves all the rounds and only moves forward. Each task measures from its own start,
  // so the time added in earlier rounds does not bring its deadline nearer.
  static core::ManualClock clock;
  EnvGuard secs("DRAV_MCP_TASK_MAX_SECS");
  secs.set("60");
  // Tasks that report their end, or exit without one, as soon as they have their instructions.
  auto reporting = std::make_shared<ProcessLauncher>(
      clock, "/bin/sh", std::vector<std::string>{"-c", "read l; printf '{\"end\":{\"ending\":\"done\"}}\\n'"});
  // Reading a line first keeps the process alive until its instructions have arrived, so it does
  // not exit while they are still being written.
  auto exiting = std::make_shared<ProcessLauncher>(clock, "/bin/sh", std::vector<std::string>{"-c", "read l; exit 0"});
  // A fixed seed repeats the same delays and choices in each run, though the threads may still
  // interleave differently.
  std::mt19937 rng(7);
  for (int round = 0; round < 250; ++round) {
    auto runs = std::make_shared<FakeRuns>();
    // Odd rounds use the process that reports its end and even rounds the one that exits without a
    // report.
    auto table = std::make_shared<TaskTable>(runs, round % 2 ? reporting : exiting, clock);
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) {
      StartRequest r;
      r.folder = "/tmp";
      r.task = "x";
      r.api_key = "k";
      auto a = start_task(table, r);
      ASSERT_TRUE(a) << a.error().message;
      ids.push_back((*a)["task_id"]);
    }
    std::vector<std::thread> racers;
    for (auto& id : ids) {
      // The random numbers are drawn on this thread and copied into the racers, because the
      // generator must not be shared between threads. Each delay is below 3 milliseconds, near the
      // time a short process needs to end.
      int delay = static_cast<int>(rng() % 3000);
      bool cancel = rng() % 2 == 0;
      racers.emplace_back([&, id, delay, cancel] {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        if (cancel) (void)cancel_task(*table, id);
      });
    }
    int tick = static_cast<int>(rng() % 3000);
    racers.emplace_back([&, tick] {
      std::this_thread::sleep_for(std::chrono::microseconds(tick));
      clock.advance(121s);  // every watchdog's time is up
    });
    int stop = static_cast<int>(rng() % 3000);
    // Uses the same order as a real stop, flag first and sweep second, while tasks may be ending
    // by themselves.
    racers.emplace_back([&, stop] {
      std::this_thread::sleep_for(std::chrono::microseconds(stop));
      table->stopping = true;
      stop_all_tasks(*table);
    });
    // The racers hold references to this round's table, so they must be finished before it goes
    // out of scope.
    for (auto& r : racers) r.join();
    for (auto& id : ids) {
      auto s = get_task(*table, id, 50);
      ASSERT_TRUE(s);
      // Every maker of an outcome ends with it, so a status without one would leave a waiter.
      for (int i = 0; i < 2000 && (*s)["status"] == "running"; ++i) {
        std::this_thread::sleep_for(1ms);
        s = get_task(*table, id, 0);
      }
      EXPECT_NE((*s)["status"], "running") << "round " << round;
      // Counts the closes of this task's run only. Zero would mean a run left open, and two that a
      // second maker also believed it had set the outcome.
      int closes = 0;
      for (auto& [rid, ending] : runs->closes()) closes += rid == std::string((*s)["run_id"]) ? 1 : 0;
      EXPECT_EQ(closes, 1) << "round " << round << " " << (*s)["ending"];
    }
  }
}

}  // namespace
