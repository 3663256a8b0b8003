#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "agent/convo/saved_conversation.h"
#include "agent/relay_client/channel/relay_http.h"
#include "app/services/export_dialog.h"
#include "app/window/frame_loop.h"
#include "app/services/handoff_dialog.h"
#include "app/services/handoff_rules.h"
#include "app/services/session_actions.h"
#include "app/services/share_worker.h"
#include "drav/ui/repaint.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/app_window.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

class ExportShareHandoff : public drav::test::TempHomeTest {
 protected:
  // Pane 0 holds an agent conversation saved in `file` (none when empty).
  Pane& agent_pane(App& app, const fs::path& file = {}) {
    Pane& p = *find_pane(app.tabs[0].root, 0);
    p.cwd = home();
    p.agent = agent::AgentSession::make(home(), std::nullopt, 0);
    if (!file.empty()) p.agent->conversation_file = file;
    return p;
  }
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path f = home() / name;
    std::ofstream(f) << text;
    return f;
  }
};

// The frame without drawing until `done` holds or a generous deadline passes.
void frames_until(App& app, const std::function<bool()>& done, test::RecordingWindow* window = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  FrameInput input;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    FrameEnv env{input};
    env.draw = false;
    env.window = window;
    frame_before_toolkit(app, env);
    frame_after_toolkit(app, env);
    std::this_thread::yield();
  }
}

TEST_F(ExportShareHandoff, ResultNotices) {
  struct Case {
    ExportResult result;
    std::string notice;
  };
  auto exported = [](std::uint64_t bytes) {
    ExportResult r;
    r.kind = ExportResultKind::Exported;
    r.path = "/tmp/a.zip";
    r.archive_bytes = bytes;
    return r;
  };
  auto with = [](ExportResultKind kind, std::string detail) {
    ExportResult r;
    r.kind = kind;
    r.detail = std::move(detail);
    return r;
  };
  const Case cases[] = {
      {exported(1023), "Exported to /tmp/a.zip (1023 bytes). Check it for secrets before sharing."},
      {exported(1024), "Exported to /tmp/a.zip (1 KB). Check it for secrets before sharing."},
      {exported(1048575), "Exported to /tmp/a.zip (1023 KB). Check it for secrets before sharing."},
      {exported(1572864), "Exported to /tmp/a.zip (1.5 MB). Check it for secrets before sharing."},
      {with(ExportResultKind::Cancelled, {}), "Export cancelled — nothing was written."},
      {with(ExportResultKind::NotSaved, {}), "Nothing to export yet — this conversation has not been saved."},
      {with(ExportResultKind::ReadFailed, "bad json"), "Couldn't read this conversation to export it — bad json"},
      {with(ExportResultKind::WriteFailed, "disk full"), "Couldn't write the export — disk full"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_result_message(c.result), c.notice);
}

TEST_F(ExportShareHandoff, ExportOpensOnlyForASavedConversation) {
  App app = App::make();
  open_export_for_pane(app, 0);  // a terminal pane
  EXPECT_EQ(app.window_notice.text(), kNothingToExport);
  EXPECT_FALSE(app.sessions.export_dialog);
  agent_pane(app);
  app.window_notice = {};
  open_export_for_pane(app, 0);  // a conversation never saved
  EXPECT_EQ(app.window_notice.text(), kNothingToExport);
  open_export_for_pane(app, 99);  // no such pane
  EXPECT_FALSE(app.sessions.export_dialog);

  Pane& p = agent_pane(app, home() / "c-41.json");
  struct Case {
    std::optional<std::string> title;
    std::string shown;
  };
  for (const Case& c : {Case{"   ", "c-41"}, Case{std::nullopt, "c-41"}, Case{"Fix the build", "Fix the build"}}) {
    p.agent->conversation_title = c.title;
    open_export_for_pane(app, 0);
    ASSERT_TRUE(app.sessions.export_dialog);
    const ExportDialog& d = *app.sessions.export_dialog;
    EXPECT_EQ(d.title, c.shown);
    EXPECT_EQ(d.state, ExportState::Options);
    EXPECT_FALSE(d.mask_secrets || d.replace_paths);
    EXPECT_TRUE(d.just_opened);
    EXPECT_TRUE(app.window.export_dialog_open);
  }
  EXPECT_EQ(export_dialog_title(std::nullopt, ""), "conversation");
  EXPECT_GE(p.agent->saves, 3u);  // pending changes are saved before the export reads the file
}

TEST_F(ExportShareHandoff, SuggestedNames) {
  // 2025-03-07 12:00 UTC.
  constexpr std::uint64_t kMarch7 = 1741348800;
  struct Case {
    std::string title, name;
  };
  for (const Case& c : {Case{"Plan the release", "drav-conversation-plan-the-release-2025-03-07.zip"},
                        Case{"Notes: the Release plan!", "drav-conversation-notes-the-release-plan-2025-03-07.zip"},
                        Case{"  ?!  ", "drav-conversation-conversation-2025-03-07.zip"},
                        Case{"", "drav-conversation-conversation-2025-03-07.zip"},
                        // 40 characters end in a hyphen, which goes.
                        Case{"aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeee", "drav-conversation-aaaaaaaaa-bbbbbbbbb-ccccccccc-ddddddddd-2025-03-07.zip"},
                        Case{"Über Straße 7", "drav-conversation-über-straße-7-2025-03-07.zip"}})
    EXPECT_EQ(suggested_export_name(c.title, kMarch7), c.name) << c.title;
  EXPECT_EQ(blank_non_alphanumeric("a-b_c.d9é"), "a b c d9é");
}

TEST_F(ExportShareHandoff, TheFramePostsTheExportResultAndEscapeKeepsAWritingDialog) {
  App app = App::make();
  const fs::path out = home() / "out" / "x.zip";
  fs::create_directories(out.parent_path());
  temp_home_.set_env("DRAV_TEST_EXPORT_TO", out.string());
  agent::SavedConversation saved;
  saved.title = "Nine";
  agent_pane(app, write("c-9.json", agent::write_saved_conversation(saved).value())).agent->conversation_title = "Nine";
  open_export_for_pane(app, 0);
  ASSERT_TRUE(app.sessions.export_dialog);
  auto& d = *app.sessions.export_dialog;
  d.state = ExportState::Writing;
  d.receiver = spawn_export_worker(d.path, false, false);
  // Escape while writing: the dialog stays and the worker still reports to it.
  app.window.export_dialog_open = false;
  frames_until(app, [&] { return app.sessions.export_dialog && !app.sessions.export_dialog->receiver; });
  ASSERT_TRUE(app.sessions.export_dialog);
  EXPECT_EQ(app.sessions.export_dialog->state, ExportState::Done);
  const auto notice = app.window_notice.text();
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->starts_with("Exported to " + out.string() + " (")) << *notice;
  EXPECT_TRUE(fs::exists(out));
  // Escape in Done closes it.
  app.window.export_dialog_open = false;
  int n = 0;
  frames_until(app, [&] { return ++n > 1; });
  EXPECT_FALSE(app.sessions.export_dialog);
}

TEST_F(ExportShareHandoff, ShareFromAPane) {
  App app = App::make();
  share_conversation(app, 0);
  EXPECT_EQ(app.window_notice.text(), "Nothing to share yet — send a prompt first.");
  EXPECT_FALSE(app.window.share_receiver);
  Pane& p = agent_pane(app);
  p.agent->transcript.push_back({true, "fix it", std::nullopt});
  p.agent->transcript.push_back({false, "done", std::nullopt});
  const std::string md = share_transcript_text(*p.agent);
  EXPECT_TRUE(md.starts_with("# (untitled conversation)\n\n- Conversation: " + p.agent->current_conversation_id()))
      << md;
  EXPECT_TRUE(md.ends_with("\n\n**You**\n\nfix it\n\n**Drav**\n\ndone\n\n")) << md;
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
  share_conversation(app, 0);
  EXPECT_EQ(app.window_notice.text(), "Sharing conversation…");
  EXPECT_TRUE(app.window.share_receiver);
  // The upload's answer ends the wait (and its thread) before the test does.
  frames_until(app, [&] { return !app.window.share_receiver; });
  EXPECT_TRUE(app.window_notice.text()->starts_with("Could not reach the relay: ")) << *app.window_notice.text();
}

TEST_F(ExportShareHandoff, EveryHandoffVerdictNotice) {
  const std::string empty = "Say something first — an empty conversation has nothing to hand off.";
  struct Case {
    const char* what;
    std::function<void(Pane&, HandoffFacts&)> set;
    std::optional<std::string> notice;  // none: the dialog opens
  };
  const Case cases[] = {
      {"signed out and on the phone", [](Pane& p, HandoffFacts& f) { f.signed_in = false; p.agent->on_phone = true; },
       "Sign in first — Drav in the cloud continues the conversation under your account."},
      {"on the phone", [](Pane& p, HandoffFacts&) { p.agent->handoff_state = 1; },
       "Live on your phone — use Take back on the banner to bring it here."},
      {"no phone", [](Pane&, HandoffFacts& f) { f.phone_linked = false; },
       "Link your phone first: Settings ▸ Account ▸ Telegram approvals."},
      {"old terms", [](Pane&, HandoffFacts& f) { f.terms_accepted = false; },
       "Accept the updated Telegram terms first: Settings ▸ Account ▸ Telegram approvals."},
      {"running", [](Pane& p, HandoffFacts&) { p.agent->turn_running = true; },
       "Wait for this turn to finish, or stop it — a running turn can't be handed off."},
      {"empty", [](Pane& p, HandoffFacts&) { p.agent->transcript.clear(); }, empty},
      {"nothing saved", [](Pane& p, HandoffFacts&) { p.agent->conversation_file.reset(); }, empty},
      {"terminal pane", [](Pane& p, HandoffFacts&) { p.agent.reset(); }, empty},
      {"eligible", [](Pane&, HandoffFacts& f) { f.phone_linked = true; }, std::nullopt},
  };
  for (const Case& c : cases) {
    App app = App::make();
    Pane& p = agent_pane(app, home() / "c-3.json");
    p.agent->transcript.push_back({true, "hello", std::nullopt});
    HandoffFacts facts;
    facts.signed_in = true;
    c.set(p, facts);
    open_handoff_for_pane(app, 0, facts);
    EXPECT_EQ(app.window_notice.text(), c.notice) << c.what;
    EXPECT_EQ(app.sessions.handoff_dialog.has_value(), !c.notice) << c.what;
    // The repository look-up of an opened dialog ends before the next case.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (app.sessions.handoff_dialog && app.sessions.handoff_dialog->repo_receiver &&
           std::chrono::steady_clock::now() < deadline) {
      (void)poll_handoff_dialog(*app.sessions.handoff_dialog);
      std::this_thread::yield();
    }
  }
  App app = App::make();
  open_handoff_for_pane(app, 42, HandoffFacts{true, std::nullopt, std::nullopt});
  EXPECT_EQ(app.window_notice.text(), "Open a conversation first — there is nothing to continue.");
}

void sh(const std::string& line) {
  const std::string full = "set -e; export GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t "
                           "GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t; " + line + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(full.c_str()), 0) << line;
}

// A clone of a bare origin with two files changed and one commit not pushed; the remote's URL
// then reads as GitHub's, or as another host's.
TEST_F(ExportShareHandoff, TheFolderCheckReadsTheCloneThroughTheFrame) {
  const fs::path origin = home() / "origin.git", work = home() / "work";
  sh("git init -q --bare -b main '" + origin.string() + "' && git clone -q file://" + origin.string() + " '" +
     work.string() + "' && cd '" + work.string() + "' && echo a > a.txt && git add a.txt && git commit -q -m one && "
     "git push -q -u origin main && git commit -q --allow-empty -m two && echo b >> a.txt && echo c > c.txt");
  struct Case {
    const char* url;
    std::optional<std::string> repo;
  };
  const Case cases[] = {{"https://github.com/acme/tool.git", "acme/tool"},
                        {"https://git.example.test/acme/tool.git", std::nullopt}};
  for (const Case& c : cases) {
    sh("cd '" + work.string() + "' && git remote set-url origin " + c.url);
    App app = App::make();
    Pane& p = agent_pane(app, home() / "c-5.json");
    p.cwd = work;
    p.agent->transcript.push_back({true, "hello", std::nullopt});
    open_handoff_for_pane(app, 0, HandoffFacts{true, std::nullopt, std::nullopt});
    ASSERT_TRUE(app.sessions.handoff_dialog);
    frames_until(app, [&] { return app.sessions.handoff_dialog->repo_check.has_value(); });
    ASSERT_TRUE(app.sessions.handoff_dialog->repo_check) << c.url;
    const RepoCheck& check = *app.sessions.handoff_dialog->repo_check;
    EXPECT_EQ(check.github_repo, c.repo) << c.url;
    EXPECT_EQ(check.branch, "main");
    EXPECT_EQ(check.changed_entries, 2u);
    EXPECT_EQ(check.unpushed_commits, 1u);
    EXPECT_EQ(has_github_repo(check), c.repo.has_value());
    EXPECT_EQ(handoff_repo_warnings(check).size(), c.repo ? 2u : 0u) << c.url;
    const HandoffRequest r = build_handoff_request(*app.sessions.handoff_dialog, 1800);
    EXPECT_EQ(r.repo, c.repo);
    EXPECT_EQ(r.root.has_value(), c.repo.has_value());
  }
}

// A fake worker on the real channel: its steps, then the record, reach the frame; Escape
// while it runs keeps the dialog.
TEST_F(ExportShareHandoff, AFakeWorkersStepsAndRecordReachThePane) {
  temp_home_.set_env("TZ", "UTC");
  tzset();
  std::atomic<int> go{0};
  set_handoff_worker_for_tests([&](const HandoffRequest& r, const fs::path& file, core::Sender<HandoffMessage>& tx) {
    EXPECT_EQ(r.duration_secs, 1800u);
    EXPECT_EQ(file.filename(), "c-6.json");
    for (std::uint8_t s = 0; s < 4; ++s) (void)tx.send(handoff_message::Progress{s});
    while (go.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    (void)tx.send(handoff_message::Done{Handoff{"job-6", 1'800'000'000, "main", "acme/tool", 7, 3}});
  });
  App app = App::make();
  Pane& p = agent_pane(app, home() / "c-6.json");
  p.agent->transcript.push_back({true, "hello", std::nullopt});
  open_handoff_for_pane(app, 0, HandoffFacts{true, std::nullopt, std::nullopt});
  ASSERT_TRUE(app.sessions.handoff_dialog);
  auto& d = *app.sessions.handoff_dialog;
  frames_until(app, [&] { return d.repo_check.has_value(); });
  start_handoff(d, build_handoff_request(d, 1800));
  frames_until(app, [&] {
    auto* r = std::get_if<handoff_state::Running>(&d.state);
    return r && r->step == 3;
  });
  ASSERT_TRUE(handoff_running(d));
  EXPECT_EQ(std::get<handoff_state::Running>(d.state).step, 3);
  app.window.handoff_dialog_open = false;  // Escape
  int n = 0;
  frames_until(app, [&] { return ++n > 2; });
  ASSERT_TRUE(app.sessions.handoff_dialog);
  go = 1;
  frames_until(app, [&] { return !handoff_running(*app.sessions.handoff_dialog); });
  EXPECT_EQ(app.window_notice.text(), "Drav in the cloud has this conversation until 08:00.");
  const Pane& after = *find_pane(app.tabs[0].root, 0);
  ASSERT_TRUE(after.agent->handoff);
  EXPECT_EQ(after.agent->handoff->job_id, "job-6");
  EXPECT_TRUE(after.agent->on_phone);
  set_handoff_worker_for_tests({});
}

class ExportShareHandoffRelay : public ExportShareHandoff {
 protected:
  // The relay's account interface answering the job creation with `created`.
  std::unique_ptr<test::FakeRelay> relay(int status, const std::string& created) {
    (void)settings::save_session("tok-handoff", "ada@example.com");
    temp_home_.set_env("TZ", "UTC");
    tzset();
    test::FakeRelayOptions o;
    o.scenario_json = R"({"account":{"token":"tok-handoff","create":{"status":)" + std::to_string(status) +
                      R"(,"body":)" + created + "}}}";
    auto r = std::make_unique<test::FakeRelay>(o);
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(r->port()));
    relay::testing::reset_relay_http();
    return r;
  }
  // Pane 0 with a conversation saved in the account's folder, its hand-off dialog open and
  // its worker started.
  App start(test::FakeRelay&) {
    App app = App::make();
    const fs::path file = settings::account_conversations_dir() / "c-77.json";
    std::ofstream(file) << R"({"items":[],"title":"Seventy-seven","updated_at":5})";
    Pane& p = agent_pane(app, file);
    p.agent->transcript.push_back({true, "hello", std::nullopt});
    p.agent->conversation_title = "Seventy-seven";
    open_handoff_for_pane(app, 0, HandoffFacts{true, std::nullopt, std::nullopt});
    EXPECT_TRUE(app.sessions.handoff_dialog);
    auto& d = *app.sessions.handoff_dialog;
    frames_until(app, [&] { return app.sessions.handoff_dialog->repo_check.has_value(); });
    start_handoff(d, build_handoff_request(d, 7200));
    return app;
  }
};

TEST_F(ExportShareHandoffRelay, ARunStartsAndTheConversationRecordsIt) {
  auto r = relay(201, R"({"id":"job-5","state":"queued","deadline":4102444800,"running_credits":"3"})");
  ASSERT_TRUE(r->started());
  App app = start(*r);
  const std::uint32_t saves_before = find_pane(app.tabs[0].root, 0)->agent->saves;
  frames_until(app, [&] { return !handoff_running(*app.sessions.handoff_dialog); });
  ASSERT_TRUE(std::holds_alternative<handoff_state::Done>(app.sessions.handoff_dialog->state));
  EXPECT_EQ(app.window_notice.text(), "Drav in the cloud has this conversation until 00:00.");
  const Pane& p = *find_pane(app.tabs[0].root, 0);
  EXPECT_TRUE(p.agent->on_phone);
  ASSERT_TRUE(p.agent->handoff);
  EXPECT_EQ(p.agent->handoff->job_id, "job-5");
  EXPECT_EQ(p.agent->handoff->deadline, 4102444800);
  EXPECT_EQ(p.agent->handoff->cost, 3u);
  EXPECT_GT(p.agent->saves, saves_before);
  // The conversation went up first, then the job named it with the two hours chosen.
  std::optional<std::size_t> put_at, job_at;
  const auto lines = r->log_lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(R"("event": "body", "method": "PUT", "path": "/v1/conversations/c-77")") != std::string::npos)
      put_at = i;
    if (lines[i].find(R"("event": "body", "method": "POST", "path": "/v1/jobs",)") != std::string::npos) {
      job_at = i;
      EXPECT_NE(lines[i].find(R"(\"conversation_id\":\"c-77\")"), std::string::npos) << lines[i];
      EXPECT_NE(lines[i].find(R"(\"deadline_secs\":7200)"), std::string::npos) << lines[i];
    }
  }
  ASSERT_TRUE(put_at && job_at);
  EXPECT_LT(*put_at, *job_at);
  // Escape once the run is live closes the dialog.
  app.window.handoff_dialog_open = false;
  int n = 0;
  frames_until(app, [&] { return ++n > 1; });
  EXPECT_FALSE(app.sessions.handoff_dialog);
  // Asked again, the conversation is live on the phone and no second dialog opens.
  open_handoff_for_pane(app, 0, HandoffFacts{true, std::nullopt, std::nullopt});
  EXPECT_FALSE(app.sessions.handoff_dialog);
  EXPECT_EQ(app.window_notice.text(), "Live on your phone — use Take back on the banner to bring it here.");
}

TEST_F(ExportShareHandoffRelay, ARefusalIsTheNotice) {
  auto r = relay(500, R"({"message":"too many cloud runs are open"})");
  ASSERT_TRUE(r->started());
  App app = start(*r);
  frames_until(app, [&] { return !handoff_running(*app.sessions.handoff_dialog); });
  EXPECT_EQ(app.window_notice.text(), "Drav in the cloud could not start (the server said 500: too many cloud runs are "
                                      "open). Nothing was handed off and nothing was billed.");
  ASSERT_TRUE(std::holds_alternative<handoff_state::Failed>(app.sessions.handoff_dialog->state));
  EXPECT_FALSE(find_pane(app.tabs[0].root, 0)->agent->on_phone);
}

}  // namespace
}  // namespace drav::app
