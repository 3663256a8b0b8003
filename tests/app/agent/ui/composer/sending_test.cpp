// The sending path against real peers: bash in a pty for shell items and folder changes, the
// fake relay for cloud tasks, files on disk for the attach chip's worker.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

#include "agent/agent_session.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/ui/agent_pane.h"
#include "agent/relay_client/account/cloud_jobs.h"
#include "agent/ui/composer/composer.h"
#include "agent/session/composer_rules.h"
#include "agent/ui/composer/dialogs.h"
#include "agent/session/sending.h"
#include "drav/platform/command.h"
#include "drav/platform/opener.h"
#include "support/fake_relay.h"
#include "support/image_fixtures.h"
#include "support/temp_home.h"
#include "support/loopback_server.h"

namespace drav::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Waits for a toast that starts with `prefix`; the toasts seen meanwhile are dropped.
std::optional<std::string> wait_toast(std::string_view prefix, std::chrono::seconds limit = 20s) {
  // The deadline uses the steady clock, so a change of the system time can't stretch or cut the
  // wait. A match returns at once and loses the rest of the batch it came in, so a test that
  // expects two toasts can't count on a second call to find the other one.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    for (auto& t : platform::take_toasts())
      if (t.starts_with(prefix)) return t;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

// Fixture for what the input box decides to do with a text: queue it, run it in bash, or start a
// cloud task. Each test gets its own home, a token and a reset relay client, with old toasts
// drained so that wait_toast can't match one left by an earlier test. A relay exists only in tests
// that call relay().
class SendDecisionRoutes : public test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.set_env("DRAV_TOKEN", "t");
    relay::testing::reset_relay_http();
    (void)platform::take_toasts();
  }
  void TearDown() override { relay::testing::reset_relay_http(); }

  // Starts a fake relay with one scripted answer for creating a job and one for launching it, then
  // points the client at it. The caller must hold the returned pointer for as long as the session
  // talks to the relay. The defaults describe a launch that succeeds, so a test names only the
  // answers it cares about.
  std::unique_ptr<test::FakeRelay> relay(int create_status, std::string create_body, int launch_status = 200,
                                         std::string launch_body = R"({"task_arn":"arn:1"})") {
    json http = json::array();
    http.push_back({{"method", "POST"}, {"path", "/v1/jobs"}, {"status", create_status}, {"body", create_body}});
    // The launch path contains the job's id, so it is matched by prefix. The slash at the end
    // keeps the create path "/v1/jobs" out of this rule.
    http.push_back({{"method", "POST"}, {"path_prefix", "/v1/jobs/"}, {"status", launch_status}, {"body", launch_body}});
    test::FakeRelayOptions o;
    o.scenario_json = json{{"http", http}}.dump();
    auto r = std::make_unique<test::FakeRelay>(o);
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and so
    // don't compile in a function that returns one.
    EXPECT_TRUE(r->started());
    // The port is known only once the relay has started, so the address is set here, and the
    // client is reset after it has changed.
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(r->port()));
    relay::testing::reset_relay_http();
    return r;
  }

  // The requests the relay logged: (method, path, body).
  static std::vector<std::tuple<std::string, std::string, std::string>> requests(const test::FakeRelay& r) {
    std::vector<std::tuple<std::string, std::string, std::string>> out;
    // A request and its body are separate log records. A body is attached to the latest request
    // seen, one that comes before any request is skipped, and a request without a body record
    // keeps "".
    for (const auto& line : r.log_lines()) {
      const auto j = json::parse(line);
      if (j["event"] == "request") out.emplace_back(j["method"], j["path"], "");
      else if (j["event"] == "body" && !out.empty()) std::get<2>(out.back()) = j["body"];
    }
    return out;
  }

  // Runs the poll until the shell command ended.
  static void finish_shell(AgentSession& s) {
    // The session takes in the command's result only while it is polled, so the test must drive
    // it. If the command outlasts the 20 seconds this returns without failing, and the checks
    // after it have to notice.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (s.shell_run && std::chrono::steady_clock::now() < end) {
      s.poll();
      std::this_thread::sleep_for(20ms);
    }
  }
};

// Adds nothing to the fixture; it gives the cloud task tests a suite name of their own, so they
// can be filtered separately.
class CloudTaskRelay : public SendDecisionRoutes {};

// Sending a text that starts with & only parks the task in pending_cloud_task and empties the box.
// The job is created and launched by start_cloud_task, which reads its prompt from the box again.
TEST_F(CloudTaskRelay, CloudTaskStartsOneJobAndLaunchesIt) {
  auto r = relay(201, R"({"id":"job-7","state":"queued"})");
  AgentSession s;
  s.input_text = "& deploy the site";
  s.send_input_box("/tmp", false);
  ASSERT_EQ(s.composer.pending_cloud_task, "deploy the site");
  EXPECT_TRUE(s.input_text.empty());
  // The counter outlives a single session, so the test compares the difference and not an absolute
  // value.
  const auto before = relay::started_cloud_task_counter().load();
  // What the popover's "Run in the cloud" does.
  s.input_text = *s.composer.pending_cloud_task;
  s.start_cloud_task();
  // The success toast follows the answer to the launch, so waiting for it here also ensures that
  // both requests are over before the log is read below.
  EXPECT_EQ(wait_toast("Cloud task"),
            "Cloud task started (job-7). Telegram will update you; open Jobs to monitor.");
  EXPECT_EQ(relay::started_cloud_task_counter().load(), before + 1);
  ASSERT_FALSE(s.items.empty());
  EXPECT_EQ(s.items.back().plain_text(), "\xE2\x98\x81 Starting cloud task\xE2\x80\xA6\ndeploy the site");
  const auto seen = requests(*r);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(std::get<1>(seen[0]), "/v1/jobs");
  const json body = json::parse(std::get<2>(seen[0]));
  EXPECT_EQ(body["kind"], "task");
  EXPECT_EQ(body["deadline_secs"], 7200);
  EXPECT_EQ(body["prompt"], "deploy the site");
  EXPECT_FALSE(body.contains("model"));  // "auto" sends none
  EXPECT_EQ(std::get<0>(seen[1]), "POST");
  EXPECT_EQ(std::get<1>(seen[1]), "/v1/jobs/job-7/launch");
}

// One failure for each stage: the create request is refused, the launch is refused, and no relay
// answers at all. Each block has its own session and relay, so no state carries over.
TEST_F(CloudTaskRelay, CloudTaskFailures) {
  {
    auto r = relay(500, R"({"message":"busy"})");
    AgentSession s;
    s.input_text = "build it";
    s.start_cloud_task();
    EXPECT_EQ(wait_toast("Cloud task"), "Cloud task failed: relay refused (500): busy");
  }
  {
    // Creating the job succeeds and the launch gets 410. That status has a wording of its own, so
    // the relay's "expired" message doesn't appear in the toast, unlike "busy" in the case above.
    auto r = relay(201, R"({"id":"j"})", 410, R"({"message":"expired"})");
    AgentSession s;
    s.input_text = "build it";
    s.start_cloud_task();
    EXPECT_EQ(wait_toast("Cloud task"), "Cloud task failed: the job expired before it could start");
  }
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(drav::test::closed_loopback_port()));
  relay::testing::reset_relay_http();
  AgentSession s;
  s.input_text = "build it";
  s.start_cloud_task();
  // The end of this message is the connection error's own text, so only the fixed beginning is
  // compared.
  const auto t = wait_toast("Cloud task");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->starts_with("Cloud task failed: could not reach the relay: ")) << *t;
}

// With an empty box the prompt falls back to the newest user message, and with no such message
// either the user is asked to type one.
TEST_F(CloudTaskRelay, CloudTaskUsesTheNewestPromptOrAsksForOne) {
  auto r = relay(201, R"({"id":"job-8"})");
  AgentSession s;
  s.start_cloud_task();
  EXPECT_EQ(wait_toast("Type a prompt first", 2s),
            "Type a prompt first \xE2\x80\x94 Drav will run it in the cloud while you close the laptop");
  s.items.push_back(ChatItem::user(std::string(130, 'p')));
  s.start_cloud_task();
  // The chat item shows at most 120 characters of the prompt: of the 130 put in, the last 10 are
  // cut.
  EXPECT_EQ(s.items.back().plain_text(), "\xE2\x98\x81 Starting cloud task\xE2\x80\xA6\n" + std::string(120, 'p'));
  EXPECT_TRUE(wait_toast("Cloud task started (job-8)"));
}

TEST_F(SendDecisionRoutes, AmpersandAloneLeavesTheMarker) {
  // Both forms end up as "& " with one space, so the user can go on typing the task right after
  // the marker.
  for (const char* text : {"&", "&  "}) {
    AgentSession s;
    s.input_text = text;
    s.send_input_box("/tmp", false);
    EXPECT_EQ(s.input_text, "& ") << text;
    EXPECT_FALSE(s.composer.pending_cloud_task);
    EXPECT_EQ(wait_toast("Type the task", 1s), "Type the task after & \xE2\x80\x94 Drav will run it in the cloud");
  }
}

// There is room for one waiting message: the second send overwrites the first and a toast says so.
TEST_F(SendDecisionRoutes, QueueDuringATurnReplacesTheWaitingMessage) {
  AgentSession s;
  s.turn_running = true;
  s.input_text = "first";
  s.send_input_box("/tmp", false);
  EXPECT_EQ(s.queued_message, "first");
  s.input_text = "second";
  s.send_input_box("/tmp", false);
  EXPECT_EQ(s.queued_message, "second");
  EXPECT_EQ(wait_toast("Replaced", 1s), "Replaced the queued message");
}

TEST_F(SendDecisionRoutes, ShellCommandInARealPty) {
  AgentSession s;
  s.input_text = "!echo hi";
  s.send_input_box(home(), false);
  // No poll runs between this command and the next, so the first still counts as running even if
  // echo has already ended.
  ASSERT_TRUE(s.shell_run);
  // A second command while the first runs comes back to the box with the reason.
  s.run_as_shell_command("sleep 0", "sleep 0", home());
  EXPECT_EQ(s.input_text, "sleep 0");
  ASSERT_TRUE(s.composer_notice);
  EXPECT_EQ(s.composer_notice->text, "A shell command is still running.");
  s.input_text.clear();
  finish_shell(s);
  ASSERT_FALSE(s.items.empty());
  const auto* sh = s.items.back().as<chat::Shell>();
  ASSERT_NE(sh, nullptr);
  EXPECT_EQ(sh->command, "echo hi");
  EXPECT_NE(sh->output.find("hi"), std::string::npos) << sh->output;
  EXPECT_EQ(sh->exit, 0);
  s.input_text = "!echo hi";
  s.send_input_box(home(), false);
  finish_shell(s);
  // Sending the same command twice leaves one history entry, stored without the leading "!". The
  // refused "sleep 0" left none.
  EXPECT_EQ(s.composer.command_history.size(), 1u);
  EXPECT_EQ(s.composer.command_history[0].text, "echo hi");
}

// A failed start is reported within the call itself: the item already holds the error text and
// exit -1, and shell_run stays empty, so there is nothing to poll for.
TEST_F(SendDecisionRoutes, ShellThatCannotStart) {
  AgentSession s;
  s.run_as_shell_command("ls", "ls", home() / "no-such-folder");
  ASSERT_FALSE(s.items.empty());
  const auto* sh = s.items.back().as<chat::Shell>();
  ASSERT_NE(sh, nullptr);
  EXPECT_EQ(sh->output, "<failed to spawn shell>");
  EXPECT_EQ(sh->exit, -1);
  EXPECT_FALSE(s.shell_run);
}

// A full-screen program isn't run as a shell item. The command, without its "!", is left in
// interactive_request for the pane to pick up.
TEST_F(SendDecisionRoutes, FullScreenProgramGoesToThePaneView) {
  AgentSession s;
  s.input_text = "!vim f";
  s.send_input_box(home(), false);
  EXPECT_EQ(s.composer.interactive_request, "vim f");
  EXPECT_FALSE(s.shell_run);
}

TEST_F(SendDecisionRoutes, FolderNamesRunNothingInBash) {
  // Each name would do something else if bash read it unquoted: end the command, substitute a
  // command's output, open a quote, break the line or, for "~", go to the home folder instead of
  // work/~.
  const char* names[] = {"x; touch PWNED", "$(touch PWNED2)", "it's", "`touch PWNED3`", "a\nb", "~"};
  for (const char* name : names) {
    const fs::path dir = home() / "work";
    fs::create_directories(dir / name);
    for (const bool from_dialog : {false, true}) {
      // The dialog's builder gets a full path, the other a bare name that bash resolves against
      // its current folder. Both have to lead to the same place.
      const auto [shown, line] = from_dialog ? dialog_cd_commands(dir / name) : dir_cd_commands(name);
      platform::Command bash("/bin/bash");
      bash.arg("-c").arg(line + " && pwd").current_dir(dir);
      auto out = bash.output();
      ASSERT_TRUE(out);
      EXPECT_TRUE(out->status.success()) << line;
      // The exit status alone would not prove much, since a cd to the wrong folder succeeds too.
      // The printed path must equal the folder exactly, including the line break inside "a\nb".
      EXPECT_EQ(out->stdout_text, (dir / name).string() + "\n") << line;
    }
    for (const char* bad : {"PWNED", "PWNED2", "PWNED3"}) EXPECT_FALSE(fs::exists(dir / bad)) << name;
  }
}

TEST_F(SendDecisionRoutes, FolderChangeThroughTheSessionShell) {
  const fs::path dir = home() / "proj";
  fs::create_directories(dir / "x; touch PWNED");
  AgentSession s;
  auto [shown, line] = dir_cd_commands("x; touch PWNED");
  // The label and the line that bash runs are passed separately. The added pwd puts the folder
  // reached into the output, where the test can look for it.
  s.run_as_shell_command(shown, line + " && pwd", dir);
  finish_shell(s);
  const auto* sh = s.items.back().as<chat::Shell>();
  ASSERT_NE(sh, nullptr);
  EXPECT_EQ(sh->command, "cd x; touch PWNED");  // shown as typed
  EXPECT_NE(sh->output.find("x; touch PWNED"), std::string::npos) << sh->output;
  EXPECT_FALSE(fs::exists(dir / "PWNED"));
  // The conversation follows into the folder, named by the label, never by the shell line.
  EXPECT_EQ(s.take_pending_cd(), std::optional<std::string>("cd x; touch PWNED"));
  // A cd that failed moves nothing.
  s.run_as_shell_command("cd gone", "cd -- 'gone'", dir);
  finish_shell(s);
  EXPECT_EQ(s.take_pending_cd(), std::nullopt);
}

TEST(ContextGauge, EstimateOfImagesAndCharacters) {
  AgentSession s;
  relay::stored::WireMsg m;
  m.role = "user";
  m.content = std::string(4000, 'x');
  m.images.push_back({"image/png", "AAAA"});
  s.history.push_back(m);
  // 1,100 for the image and 4,000 / 4 for the text: 2,100 of 200,000 ("auto").
  EXPECT_FLOAT_EQ(s.context_fill(), 2100.0f / 200000.0f);
  // The ratio scales the whole estimate, images included: 2,100 × 1.5 = 3,150.
  store_ratio(s.token_ratio, 1.5f);
  EXPECT_FLOAT_EQ(s.context_fill(), 3150.0f / 200000.0f);
  // Another model changes only the divisor, here to 1,050,000; the estimate of 3,150 stays.
  s.model = "gpt-5.5";
  EXPECT_FLOAT_EQ(s.context_fill(), 3150.0f / 1050000.0f);
}

// The attach chip's worker reads DRAV_TEST_ATTACH in place of the dialog.
class Attachments : public test::TempHomeTest {
 protected:
  // Takes over the worker's result on the test's own thread, as a frame would. It gives up
  // silently after 20 seconds, so the checks that follow must catch a missing result.
  static void collect(AgentSession& s) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (s.attach_job && std::chrono::steady_clock::now() < end) {
      poll_attachment_job(s);
      std::this_thread::sleep_for(10ms);
    }
  }
  // Writes n small pictures, pic0.png onwards, and returns their paths joined by colons for
  // DRAV_TEST_ATTACH.
  std::string pngs(int n) {
    std::string list;
    for (int i = 0; i < n; ++i) {
      const fs::path p = home() / ("pic" + std::to_string(i) + ".png");
      test::write_png(p, 16, 16, 3);
      list += (list.empty() ? "" : ":") + p.string();
    }
    return list;
  }
};

TEST_F(Attachments, EightPlusFourAddsTwoAndJoinsTheErrors) {
  temp_home_.set_env("DRAV_TEST_ATTACH", pngs(4));
  AgentSession s;
  // These entries are put in directly and their bytes are no real picture; only their number
  // matters.
  for (int i = 0; i < 8; ++i) s.attachments.push_back({"a.png", "image/png", {1, 2, 3}});
  attach_click(s);
  ASSERT_TRUE(s.attach_job);
  collect(s);
  // The limit is 10, so 8 + 2 fit: pic0 and pic1 are added, while pic2 and pic3 are each skipped
  // with an error. Both errors share one notice.
  EXPECT_EQ(s.attachments.size(), 10u);
  ASSERT_TRUE(s.composer_notice);
  EXPECT_EQ(s.composer_notice->kind, 0);
  EXPECT_EQ(s.composer_notice->text, "pic2.png: skipped \xE2\x80\x94 at most 10 images per message  \xC2\xB7  "
                                     "pic3.png: skipped \xE2\x80\x94 at most 10 images per message");
}

TEST_F(Attachments, TenAttachedStartsNoWorker) {
  // A file is on offer, so the missing job below comes from the limit and not from having nothing
  // to pick.
  temp_home_.set_env("DRAV_TEST_ATTACH", pngs(1));
  AgentSession s;
  for (int i = 0; i < 10; ++i) s.attachments.push_back({"a.png", "image/png", {1}});
  attach_click(s);
  EXPECT_FALSE(s.attach_job);
  ASSERT_TRUE(s.composer_notice);
  EXPECT_EQ(s.composer_notice->text, "At most 10 images per message \xE2\x80\x94 remove one first");
}

TEST_F(Attachments, PdfOnlyWhereTheModelReadsIt) {
  const fs::path pdf = home() / "doc.pdf";
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before the worker reads it.
  std::ofstream(pdf) << "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";
  temp_home_.set_env("DRAV_TEST_ATTACH", pdf.string());
  {
    AgentSession s;  // "auto"
    attach_click(s);
    collect(s);
    ASSERT_EQ(s.attachments.size(), 1u);
    EXPECT_EQ(s.attachments[0].media_type, "application/pdf");
  }
  AgentSession s;
  // The same file is offered again and only the model differs. A model the program doesn't know is
  // treated as one that can't read PDFs, and the user gets a notice.
  s.model = "no-such-model";
  attach_click(s);
  collect(s);
  EXPECT_TRUE(s.attachments.empty());
  EXPECT_TRUE(s.composer_notice);
}

// What the dialog chose comes with what its chip shows: a picture's own pixels at its size, a
// PDF as a file with its byte count.
TEST_F(Attachments, DialogChoicesCarryWhatTheirChipsShow) {
  const fs::path png = home() / "pink.png", pdf = home() / "doc.pdf";
  // One solid colour lets the test compare every pixel with the same four bytes.
  test::write_solid_png(png, 40, 30, 0xCC, 0x33, 0x66);
  const std::string pdf_text = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";
  std::ofstream(pdf) << pdf_text;
  temp_home_.set_env("DRAV_TEST_ATTACH", png.string() + "\n" + pdf.string());
  AgentSession s;
  attach_click(s);
  collect(s);
  ASSERT_EQ(s.attachments.size(), 2u);
  const ComposerAttachment& picture = s.attachments[0];
  EXPECT_FALSE(picture.file);
  EXPECT_EQ(picture.width, 40u);
  EXPECT_EQ(picture.height, 30u);
  ASSERT_EQ(picture.rgba.size(), 40u * 30u * 4u);
  // Steps one RGBA pixel at a time. The source colour has three channels, so the fourth byte must
  // come out opaque. ASSERT stops at the first wrong pixel and prints its index instead of
  // reporting up to 1,200 of them.
  for (std::size_t p = 0; p < picture.rgba.size(); p += 4)
    ASSERT_EQ(std::vector<std::uint8_t>(picture.rgba.begin() + p, picture.rgba.begin() + p + 4),
              (std::vector<std::uint8_t>{0xCC, 0x33, 0x66, 0xFF}))
        << p / 4;
  EXPECT_FALSE(picture.thumb_b64.empty());
  const ComposerAttachment& doc = s.attachments[1];
  EXPECT_TRUE(doc.file);
  EXPECT_EQ(doc.size, pdf_text.size());
  EXPECT_EQ(doc.media_type, "application/pdf");
}

// The slash menu's library prompts: enabled prompts only, none named like one of the 17
// built-in commands, each name once.
TEST(LibraryPrompts, UsableOnesLeaveOutBuiltInNamesAndDisabledOnes) {
  using K = LibraryItem::Kind;
  // Only "review" and "ship" should remain: "login", "model" and "always-ask" are names of
  // built-in commands, "off" is disabled, "tidy" is a skill, and the second "review" repeats a
  // name.
  const LibraryItems items = std::make_shared<const std::vector<LibraryItem>>(std::vector<LibraryItem>{
      {K::Prompt, "review", "Review it", true},
      {K::Prompt, "login", "", true},
      {K::Prompt, "model", "", true},
      {K::Prompt, "always-ask", "", true},
      {K::Prompt, "off", "", false},
      {K::Skill, "tidy", "", true},
      {K::Prompt, "ship", "Ship it", true},
      {K::Prompt, "review", "Again", true},
  });
  const auto got = usable_library_prompts(items);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "review");
  EXPECT_EQ(got[1].name, "ship");
  EXPECT_EQ(got[1].description, "Ship it");
  // A default LibraryItems holds no list at all, which must give an empty result and not a crash.
  EXPECT_TRUE(usable_library_prompts(LibraryItems{}).empty());
}

}  // namespace
}  // namespace drav::agent
