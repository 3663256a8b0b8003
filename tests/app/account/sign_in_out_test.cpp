// Signing in through the card, signing out, and the signed-out conversations card, against
// the fake relay on loopback and in the headless toolkit.
#include "app/account/sign_in.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "agent/connectors/connector_catalogue.h"
#include "agent/relay_client/channel/relay_http.h"
#include "app/window/frame_steps.h"
#include "app/account/identity.h"
#include "app/tabs/last_conversation.h"
#include "agent/mcp/key_store.h"
#include "app/account/sign_out_stores.h"
#include "app/account/signed_out_conversations.h"
#include "app/chrome/window_surfaces.h"
#include "drav/core/json/value.h"
#include "drav/ui/widgets.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

// Makes missing folders and replaces an existing file. The stream is a temporary, so the text is
// flushed and the file closed by the end of the statement.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// A file that can't be opened reads as an empty string, so a comparison with the expected text
// fails without an exception.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits up to 20 seconds for work on other threads. Where the form or a card has to pick up the
// result, the condition must run a frame itself, because nothing else does so while this loop
// sleeps.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

test::FakeRelayOptions scenario(const std::string& http_entries) {
  test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[{"method":"GET","path":"/health","status":200,"body":"ok"})" +
                    (http_entries.empty() ? "" : "," + http_entries) + "]}";
  return o;
}

// The relay log's lines that mention every one of the texts.
bool relay_saw(const test::FakeRelay& relay, std::initializer_list<std::string_view> texts) {
  for (const auto& line : relay.log_lines()) {
    bool all = true;
    // All texts must be in the same line. A path in one request and a token in another do not
    // count as a match.
    for (auto t : texts) all = all && line.find(t) != std::string::npos;
    if (all) return true;
  }
  return false;
}

// Common ground for signing in and out: a temporary home, fresh account state and two ways to run
// a frame without a window. No test here draws unless it brings its own toolkit harness.
class SignInOut : public test::TempHomeTest {
 protected:
  void SetUp() override {
    relay::testing::reset_relay_http();
    settings::testing::reset_account_cells();
    reset_identity_caches();
    install_identity_reset_hook();
    // No session bus: the key store keeps everything in keys.json.
    temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");
    // Comes after the variable is gone, so the key store starts over in the surroundings the test
    // wants.
    agent::mcp::reset_key_store_for_tests();
  }
  void TearDown() override {
    relay::testing::reset_relay_http();
    settings::testing::reset_account_cells();
  }
  void use(const test::FakeRelay& relay) {
    ASSERT_TRUE(relay.started());
    // The port differs from relay to relay, so this must run before the first request of a test.
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  }
  // One frame without drawing: the pane intents and every later step.
  static void whole_frame(App& app, FrameInput& input) {
    FrameEnv env{input};
    env.draw = false;
    frame_before_toolkit(app, env);
    frame_after_toolkit(app, env);
    // The input moves on only after the steps have run: tests push their keys before calling this,
    // and the steps have to see them first.
    input.begin_frame();
  }
  // Runs the two card steps without drawing.
  static void logic_frame(App& app, FrameInput& input) {
    FrameEnv env{input};
    env.draw = false;
    // The signed-out card goes before the sign-in card, and both read the same input.
    signed_out_step(app, env);
    sign_in_card_step(app, env);
    input.begin_frame();
  }
};

// Puts something in every place that remembers the account, asks for the sign-out through the
// pane's request flag and runs one frame. That frame must clear the local state; only the message
// to the relay may come later.
TEST_F(SignInOut, SignOutForgetsKeysSignInsHistoryAndTellsTheRelay) {
  test::FakeRelay relay(scenario(R"({"method":"POST","path":"/v1/auth/signout","status":200,"body":"{}"})"));
  use(relay);
  ASSERT_TRUE(settings::save_session("tok-9", "ada@x.test").has_value());
  write(settings::config_dir() / "keys.json",
        R"({"openai":"sk-1","groq":"gk-2","connector:github":"{}","mcp:srv:TOKEN":"keep","zed":"keep"})");
  write(settings::config_dir() / "connectors-registry.json", R"({"connectors":[{"id":"github","name":"GitHub","endpoint":"x"}]})");
  const fs::path convo = settings::account_conversations_dir() / "c1.json";
  write(convo, "{}");
  save_last_conversation(convo);
  {
    AccountInfo a;
    a.display_name = "Ada Lovelace";
    a.email = "ada@x.test";
    a.compute_credits_per_hour = 40;
    store_account_info(a);
  }
  auto before = std::make_shared<const std::vector<connectors::ConnectorListItem>>();
  connectors::publish_connector_catalogue(before);

  App app = App::make();
  Pane& pane = first_leaf(app.tabs[0].root);
  // The same file is named in three places: the pane, its session and the stored last
  // conversation. Leaving it in one of them would bring the hidden history back.
  pane.current_conversation_file = convo;
  pane.recent_conversations.push_back({});
  pane.agent = agent::AgentSession::make(pane.cwd, std::nullopt, pane.id);
  pane.agent->conversation_file = convo;
  // Only a request; the next whole frame carries it out.
  pane.sign_out_request = true;

  FrameInput input;
  whole_frame(app, input);

  EXPECT_EQ(app.window_notice.text(),
            "Signed out \u2014 history hidden, 2 saved API key(s) and 1 connector sign-in(s) removed");
  const auto keys = agent::mcp::read_keys_file();
  EXPECT_EQ(keys, (std::map<std::string, std::string>{{"mcp:srv:TOKEN", "keep"}, {"zed", "keep"}}));
  // The comparison is by pointer, so a new list counts as rebuilt even if it holds the same
  // entries.
  EXPECT_NE(connectors::connector_catalogue(), before);  // rebuilt without the removed sign-ins
  EXPECT_FALSE(settings::relay_token());
  EXPECT_FALSE(settings::current_account_key());
  EXPECT_FALSE(fs::exists(settings::user_data_root() / "auth_email"));
  EXPECT_FALSE(pane.current_conversation_file);
  EXPECT_TRUE(pane.recent_conversations.empty());
  EXPECT_FALSE(pane.agent->conversation_file);
  EXPECT_FALSE(last_conversation());
  EXPECT_EQ(account_profile_display_name(), std::nullopt);
  EXPECT_EQ(compute_credits_per_hour_limit(), std::nullopt);
  // With neither a name nor an email left, the initials fall back to D.
  EXPECT_EQ(account_initials(), "D");
  // The relay is told in the background, hence the wait. The request still carries the old token,
  // although the saved session is already gone: it has to be taken before the session is
  // forgotten.
  EXPECT_TRUE(eventually([&] { return relay_saw(relay, {"/v1/auth/signout", "Bearer tok-9"}); }));
}

// The .json files of the signed-in account's conversation folder (the signed-out one when
// nobody is signed in).
std::vector<fs::path> conversation_files() {
  std::vector<fs::path> files;
  // With an error code a folder that doesn't exist gives an empty list instead of an exception; an
  // account that never saved anything has none.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(settings::account_conversations_dir(), ec))
    if (e.path().extension() == ".json") files.push_back(e.path());
  return files;
}

// Signing out and back in to the account that started an open conversation: it goes on in its
// own file, whoever was signed in between; the others were given no file of it.
TEST_F(SignInOut, BackInTheSameAccountAConversationKeepsItsOneFile) {
  struct Road {
    const char* name;
    const char* owner;  // "" started signed out
    std::vector<const char*> between;
    bool saves_between;  // a save while signed in there (one would adopt a signed-out talk)
  };
  // The roads share one home, so each uses accounts of its own. A second road as ada would find
  // the first road's file in her folder, and the check for exactly one file would fail.
  const Road roads[] = {
      {"out and in again", "ada@x.test", {}, false},
      {"another account in between", "cy@x.test", {"bob@x.test"}, true},
      {"started signed out, in and out again", "", {"dee@x.test"}, false},
  };
  test::FakeRelay relay(scenario(R"({"method":"POST","path":"/v1/auth/signout","status":200,"body":"{}"})"));
  use(relay);
  // Keeps conversation sync out of it; the relay here answers sign-outs only.
  temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
  // Saves the session directly and then announces it, which skips the password request but takes
  // the same step a finished sign-in does.
  auto sign_in_as = [](App& app, const std::string& email) {
    ASSERT_TRUE(settings::save_session("tok", email).has_value());
    announce_sign_in(app, email);
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    // The road before may have ended signed in.
    settings::forget_saved_session();
    App app = App::make();
    if (*road.owner) sign_in_as(app, road.owner);
    Pane& pane = first_leaf(app.tabs[0].root);
    pane.agent = agent::AgentSession::make(pane.cwd, std::nullopt, pane.id);
    agent::AgentSession& s = *pane.agent;
    s.title = std::string("Talk of ") + road.name;
    // A fixed time, so the file name depends only on this and the title and later saves can be
    // compared with the first.
    s.created = 1700000000;
    s.items.push_back(agent::ChatItem::user("first"));
    s.save_conversation();
    ASSERT_TRUE(s.conversation_file);
    const fs::path file = *s.conversation_file;
    for (const char* other : road.between) {
      // The road that starts signed out has no session to end before its first sign-in.
      if (settings::relay_token()) sign_out(app);
      sign_in_as(app, other);
      if (!road.saves_between) continue;
      s.items.push_back(agent::ChatItem::user("while another"));
      s.save_conversation();
      // The folder looked at is that of the account signed in now. It must stay empty: a talk of
      // one account, saved while another is signed in, leaves no file there.
      EXPECT_TRUE(conversation_files().empty()) << other;
    }
    sign_out(app);
    if (*road.owner) sign_in_as(app, road.owner);
    // Signed in again, the pane knows its file at once: the switcher marks it open.
    if (*road.owner) {
      EXPECT_EQ(s.conversation_file, file);
    }
    s.items.push_back(agent::ChatItem::user("back home"));
    s.save_conversation();
    EXPECT_EQ(s.conversation_file, file);
    // Compares the whole folder, so a copy beside the right file would fail it too.
    EXPECT_EQ(conversation_files(), std::vector<fs::path>{file});
    EXPECT_NE(read(file).find("back home"), std::string::npos);
  }
}

TEST_F(SignInOut, SignOutNoticeNamesWhatWasRemoved) {
  // A count of zero drops its part of the sentence, and "and" appears only when both parts are
  // there.
  struct Case {
    std::size_t keys, sign_ins;
    const char* want;
  } cases[] = {
      {0, 0, "Signed out \u2014 history hidden"},
      {3, 0, "Signed out \u2014 history hidden, 3 saved API key(s) removed"},
      {0, 1, "Signed out \u2014 history hidden, 1 connector sign-in(s) removed"},
      {2, 1, "Signed out \u2014 history hidden, 2 saved API key(s) and 1 connector sign-in(s) removed"},
  };
  for (const auto& c : cases) EXPECT_EQ(sign_out_notice(c.keys, c.sign_ins), c.want);
  // Nothing stored and nobody signed in: the plain notice, and no file appears.
  App app = App::make();
  // Signing out with nothing stored must not create an empty keys.json along the way.
  sign_out(app);
  EXPECT_EQ(app.window_notice.text(), "Signed out \u2014 history hidden");
  EXPECT_FALSE(fs::exists(settings::config_dir() / "keys.json"));
}

TEST_F(SignInOut, PasswordSignInAnswersOfTheRelay) {
  // How an answer is read: a status of 200 needs a token that isn't empty. On a refusal the
  // message field is shown if there is one, otherwise the status line. An error field is never
  // shown as it stands, but captcha_required turns the failure into a request to go on in the
  // browser.
  struct Case {
    const char* name;
    int status;
    std::string body;
    PasswordAuthResult want;
    bool saved;
  };
  const Case cases[] = {
      {"token", 200, R"({"token":"t-1"})", {PasswordAuthKind::SignedIn, ""}, true},
      {"empty token", 200, R"({"token":""})", {PasswordAuthKind::Failed, "Unexpected response from the relay."}, false},
      {"refused with text", 401, R"({"message":"Wrong password."})", {PasswordAuthKind::Failed, "Wrong password."}, false},
      {"refused", 401, "nope", {PasswordAuthKind::Failed, "Sign-in failed (401 Unauthorized)."}, false},
      {"other 400", 400, R"({"error":"bad"})", {PasswordAuthKind::Failed, "Sign-in failed (400 Bad Request)."}, false},
      {"human check", 400, R"({"error":"captcha_required"})",
       {PasswordAuthKind::ContinueInBrowser, "Create your account in your browser, then sign in here."}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings::forget_saved_session();
    // Each case has a relay on a port of its own, so neither the connection state nor a saved
    // token may come from the case before.
    relay::testing::reset_relay_http();
    // Built as a JSON value because the body is itself JSON inside a string; the writer takes care
    // of the quotes.
    json::Value entry = {{"method", "POST"}, {"path", "/v1/auth/signin"}, {"status", c.status}, {"body", c.body}};
    test::FakeRelay relay(scenario(json::write_value_text(entry)));
    use(relay);
    EXPECT_EQ(password_auth_request("/v1/auth/signin", "ada@x.test", platform::SecretString(" pw "), false), c.want);
    EXPECT_EQ(settings::relay_token().has_value(), c.saved);
    if (c.saved) {
      EXPECT_EQ(settings::signed_in_email(), "ada@x.test");
    }
    // The relay logs the body as a string inside its own JSON line, so the quotes are searched for
    // with their backslashes. The spaces around pw are still there: a password is sent as typed.
    EXPECT_TRUE(relay_saw(relay, {R"(\"email\":\"ada@x.test\",\"marketing_opt_in\":false,\"password\":\" pw \")"}));
    EXPECT_TRUE(relay_saw(relay, {"/v1/auth/signin", "application/json"}));
  }
}

// Follows a sign-in from the pane's request to the fetched account: the request opens the card, an
// empty form is refused, a filled one starts the job, and later frames take the answer, close the
// card and load the profile.
TEST_F(SignInOut, CardSignsInAnnouncesAndFetchesTheAccount) {
  test::FakeRelay relay(scenario(
      R"({"method":"POST","path":"/v1/auth/signin","status":200,"body":"{\"token\":\"t-2\"}"},)"
      R"({"method":"GET","path":"/v1/me","status":200,"body":"{\"display_name\":\"Ada Lovelace\",\"limits\":{\"compute_credits_per_hour\":12}}"})"));
  use(relay);
  App app = App::make();
  Pane& pane = first_leaf(app.tabs[0].root);
  pane.agent = agent::AgentSession::make(pane.cwd, std::nullopt, pane.id);
  pane.sign_in_request = true;
  FrameInput input;
  whole_frame(app, input);
  ASSERT_TRUE(app.window.sign_in_open);
  ASSERT_TRUE(app.sign_in_card.form);
  AuthForm& form = *app.sign_in_card.form;
  submit_sign_in_form(form);
  EXPECT_EQ(form.error, "Enter your email and password.");
  form.email = "  ada@x.test ";
  form.password = platform::SecretString("pw");
  submit_sign_in_form(form);
  EXPECT_TRUE(form.busy);
  // Escape does nothing while the request runs.
  input.push_key_press(Key::Escape, {});
  // Run at once after submitting, so the form is still busy or has just finished; the card must
  // not be closed by the key.
  logic_frame(app, input);
  EXPECT_TRUE(app.window.sign_in_open);
  ASSERT_TRUE(eventually([&] {
    logic_frame(app, input);
    return !app.window.sign_in_open;
  }));
  EXPECT_EQ(app.window_notice.text(), "Signed in as ada@x.test");
  // Closing the card keeps a form, but without the password.
  ASSERT_TRUE(app.sign_in_card.form);
  EXPECT_TRUE(app.sign_in_card.form->password.empty());
  EXPECT_TRUE(pane.agent->focus_input);
  EXPECT_EQ(settings::signed_in_email(), "ada@x.test");
  // The profile is fetched after the sign-in and needs a wait of its own. AL comes from Ada
  // Lovelace; the name and the limit are in the same answer, so both can be read straight after.
  EXPECT_TRUE(eventually([] { return account_initials() == "AL"; }));
  EXPECT_EQ(account_profile_display_name(), "Ada Lovelace");
  EXPECT_EQ(compute_credits_per_hour_limit(), 12u);
  EXPECT_TRUE(relay_saw(relay, {"/v1/me", "Bearer t-2"}));
}

TEST_F(SignInOut, AnEmailOfSpacesIsAnnouncedPlainly) {
  App app = App::make();
  // The email is trimmed before it is looked at, so there is no "as" followed by nothing.
  announce_sign_in(app, "   ");
  EXPECT_EQ(app.window_notice.text(), "Signed in");
}

// The card in the headless toolkit: its width, the close button, the backdrop and Escape.
TEST_F(SignInOut, CardWidthsAndWaysToCloseIt) {
  struct Case {
    float width;
    float card_width;
    float left;
  } sizes[] = {{300, 280, 10}, {200, 200, 0}, {1200, 460, 370}};
  for (const auto& s : sizes) {
    test::UiHarness ui({.width = s.width, .height = 700});
    App app = App::make();
    open_sign_in_dialog(app);
    FrameInput input;
    ui.run_bare(2, [&] {
      FrameEnv env{input};
      sign_in_card_step(app, env);
    });
    ImGuiWindow* card = ImGui::FindWindowByName("##sign_in_card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->Size.x, s.card_width) << s.width;
    EXPECT_EQ(card->Pos.x, s.left) << s.width;
  }
  enum class Way { CloseButton, Backdrop, Escape };
  for (Way way : {Way::CloseButton, Way::Backdrop, Way::Escape}) {
    // A harness for each way, so no focus or card state is left from the way before.
    test::UiHarness ui({.width = 800, .height = 700});
    App app = App::make();
    open_sign_in_dialog(app);
    FrameInput input;
    auto frame = [&] {
      FrameEnv env{input};
      sign_in_card_step(app, env);
      input.begin_frame();
    };
    // The height of the card is measured while drawing and used for placing it in a later frame,
    // so it needs a few frames to settle before a click can be aimed.
    ui.run_bare(6, frame);
    ASSERT_TRUE(app.window.sign_in_open);
    Pane& pane = first_leaf(app.tabs[0].root);
    pane.agent = agent::AgentSession::make(pane.cwd, std::nullopt, pane.id);
    // Set to false by hand; if it is true at the end, closing the card did it.
    pane.agent->focus_input = false;
    ImGuiWindow* card = ImGui::FindWindowByName("##sign_in_card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->Size.y, app.sign_in_card.last_height);
    EXPECT_EQ(card->Pos.y, sign_in_card_placement(0, 0, 800, 700, card->Size.y).top);  // settled, centred
    // Lands 33 in from the right edge and 29 below the top, inside the close button.
    if (way == Way::CloseButton) ui.click(card->Pos.x + card->Size.x - 44 + 11, card->Pos.y + 18 + 11);
    // A card of 460 in a window of 800 begins at 170, so x = 5 is well outside it.
    if (way == Way::Backdrop) ui.click(5, 690);
    // The card reads Escape from the app's own input, not from the toolkit, so it is pushed there.
    if (way == Way::Escape) input.push_key_press(Key::Escape, {});
    ui.run_bare(4, frame);
    EXPECT_FALSE(app.window.sign_in_open) << int(way);
    // The composer behind the card takes the keyboard back.
    EXPECT_TRUE(pane.agent->focus_input) << int(way);
    ASSERT_TRUE(app.sign_in_card.form);
    EXPECT_FALSE(app.sign_in_card.form->browser_job);
    EXPECT_EQ(app.window_notice.text(), std::nullopt);
  }
}

// Starts signed in as ada, with conversations from before the sign-in waiting in the signed-out
// folder. The tests move them into the account and back and watch the files, the record of the
// moves and any pane that has one open.
class SignedOutCard : public SignInOut {
 protected:
  void SetUp() override {
    SignInOut::SetUp();
    ASSERT_TRUE(settings::save_session("tok", "ada@x.test").has_value());
  }
  fs::path local(const std::string& name) { return signed_out_conversations_dir() / name; }
  fs::path mine(const std::string& name) { return settings::account_conversations_dir() / name; }
  // "Seeded talk", signed out: its file in the signed-out folder.
  fs::path seed_talk() {
    const fs::path from = local("1700000000-Seeded-talk.json");
    // Time and title agree with the session made by open_talk, so a save of that session arrives
    // at this same file name. Without that a second file would be no surprise.
    write(from, R"({"title":"Seeded talk","created_epoch":1700000000,"items":[{"User":"first"}]})");
    return from;
  }
  // The talk open in the pane, saving to its file.
  static agent::AgentSession& open_talk(Pane& pane, const fs::path& from) {
    pane.agent = agent::AgentSession::make(pane.cwd, std::nullopt, pane.id);
    agent::AgentSession& s = *pane.agent;
    s.title = "Seeded talk";
    s.created = 1700000000;
    // The session is made while ada is signed in, so the owner is emptied to make the talk one
    // that was started signed out.
    s.owner.clear();
    s.conversation_file = from;
    pane.current_conversation_file = from;
    s.items.push_back(agent::ChatItem::user("first"));
    return s;
  }
};

// A conversation open in a pane while its file is moved in keeps saving to the moved file: the
// account lists it once, under the account.
TEST_F(SignedOutCard, AnOpenConversationFollowsItsFileIntoTheAccount) {
  const fs::path from = seed_talk();
  App app = App::make();
  Pane& pane = first_leaf(app.tabs[0].root);
  agent::AgentSession& s = open_talk(pane, from);
  // The offer is built by hand; no frame has to find it first.
  AdoptionOffer offer{AdoptionKind::Waiting, 1};
  const SignedOutAnswer answer = answer_signed_out_card(offer, SignedOutChoice::MoveIn, "ada@x.test");
  ASSERT_EQ(answer.moved.size(), 1u);
  // Moving only renames on disk. This hands the moved files to the open panes; without it the
  // session would go on with a path that no longer exists.
  follow_adopted_files(app, answer.moved);
  EXPECT_EQ(pane.current_conversation_file, mine("1700000000-Seeded-talk.json"));
  s.items.push_back(agent::ChatItem::user("after moving in"));
  s.save_conversation();
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(settings::account_conversations_dir()))
    if (e.path().extension() == ".json") files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], mine("1700000000-Seeded-talk.json"));
  const auto saved = *json::parse_value(read(files[0]));
  EXPECT_EQ(saved["owner_uid"], *settings::current_account_key());
  // The item written before the move and the one after it, both in the one file.
  EXPECT_EQ(saved["items"].size(), 2u);
  EXPECT_FALSE(fs::exists(from));
}

// Saved after sign-in but before the card is answered (a turn ended in between): the open
// conversation takes its signed-out file along, so moving in finds no second copy to bring.
TEST_F(SignedOutCard, ASaveBeforeTheAnswerTakesTheFileAlongAndMovingInAddsNoCopy) {
  const fs::path from = seed_talk();
  // A second waiting file, so that the answer below still has something to move once the first has
  // gone with its conversation.
  write(local("1700000001-Other.json"), R"({"title":"Other","created_epoch":1700000001,"items":[{"User":"x"}]})");
  App app = App::make();
  agent::AgentSession& s = open_talk(first_leaf(app.tabs[0].root), from);
  s.items.push_back(agent::ChatItem::user("answered after sign-in"));
  // The save itself brings the file over: the talk has no owner and its file lies in the
  // signed-out folder, so it becomes ada's and the old file is gone.
  s.save_conversation();
  EXPECT_EQ(s.conversation_file, mine("1700000000-Seeded-talk.json"));
  EXPECT_FALSE(fs::exists(from));

  // The count of 2 is out of date by now. What is moved depends on the files still there, which is
  // one.
  AdoptionOffer offer{AdoptionKind::Waiting, 2};
  const SignedOutAnswer answer = answer_signed_out_card(offer, SignedOutChoice::MoveIn, "ada@x.test");
  ASSERT_EQ(answer.moved.size(), 1u);  // only the other one was still waiting
  follow_adopted_files(app, answer.moved);
  s.items.push_back(agent::ChatItem::user("after moving in"));
  s.save_conversation();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(settings::account_conversations_dir()))
    if (e.path().extension() == ".json") names.push_back(e.path().filename().string());
  // A folder is listed in no set order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1700000000-Seeded-talk.json", "1700000001-Other.json"}));
  const auto saved = *json::parse_value(read(mine("1700000000-Seeded-talk.json")));
  EXPECT_EQ(saved["owner_uid"], *settings::current_account_key());
  EXPECT_EQ(saved["items"].size(), 3u);
  // Both moves are on record, so both go back.
  const auto back = move_back_adopted();
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, 2u);
  EXPECT_TRUE(fs::exists(from));
  const auto returned = *json::parse_value(read(from));
  EXPECT_EQ(returned["owner_uid"], "");
  // What goes back is the file as it is now, with the two later items, and its owner is emptied
  // again.
  EXPECT_EQ(returned["items"].size(), 3u);
}

// A conversation whose ownerless file is not in the signed-out folder is saved anew in the
// account, as before; the other file is not touched.
TEST_F(SignedOutCard, AnOwnerlessFileElsewhereStaysWhereItIs) {
  // The name and the content match a signed-out conversation; only the folder is different. That
  // alone decides that the file is left in place and the session gets a new one.
  const fs::path elsewhere = home() / "kept" / "1700000000-Seeded-talk.json";
  write(elsewhere, R"({"title":"Seeded talk","created_epoch":1700000000,"items":[{"User":"first"}]})");
  agent::AgentSession s = agent::AgentSession::make(home(), std::nullopt, 1);
  s.title = "Seeded talk";
  s.created = 1700000000;
  s.owner.clear();
  s.conversation_file = elsewhere;
  s.items.push_back(agent::ChatItem::user("first"));
  s.save_conversation();
  EXPECT_TRUE(fs::exists(elsewhere));
  ASSERT_TRUE(s.conversation_file);
  EXPECT_EQ(s.conversation_file->parent_path(), settings::account_conversations_dir());
  // Nothing was moved, so nothing may be offered for moving back.
  EXPECT_TRUE(agent::read_adopted_files().empty());
}

TEST_F(SignedOutCard, ClosingTheCardGivesTheComposerTheKeyboard) {
  test::UiHarness ui({.width = 800, .height = 700});
  App app = App::make();
  Pane& pane = first_leaf(app.tabs[0].root);
  pane.agent = agent::AgentSession::make(pane.cwd, std::nullopt, pane.id);
  // Marks the look for waiting files as done, so the step keeps the prompt set here.
  app.adoption_checked = true;
  app.adoption_prompt = AdoptionOffer{AdoptionKind::Adopted, 1};
  FrameInput input;
  auto frame = [&] {
    FrameEnv env{input};
    signed_out_step(app, env);
    input.begin_frame();
  };
  ui.run_bare(4, frame);
  ASSERT_TRUE(app.adoption_prompt);
  pane.agent->focus_input = false;
  // Near the bottom-left corner, outside the card, which counts as closing it.
  ui.click(5, 690);
  ui.run_bare(3, frame);
  EXPECT_FALSE(app.adoption_prompt);
  EXPECT_TRUE(pane.agent->focus_input);
}

TEST_F(SignedOutCard, DeclinedMarkerKeepsTheOfferAwayForTheRun) {
  write(local("a.json"), "{}");
  write(local("b.json"), "{}");
  // This marker in the account's folder is how an earlier refusal is remembered between runs.
  write(settings::account_dir() / "local_adoption_declined", "1");
  App app = App::make();
  FrameInput input;
  logic_frame(app, input);
  EXPECT_FALSE(app.adoption_prompt);
  // The look counts as done even when the marker suppressed the offer, which is why removing the
  // marker changes nothing for this app.
  EXPECT_TRUE(app.adoption_checked);
  fs::remove(settings::account_dir() / "local_adoption_declined");
  logic_frame(app, input);
  EXPECT_FALSE(app.adoption_prompt);  // looked once this run
  App fresh = App::make();
  logic_frame(fresh, input);
  ASSERT_TRUE(fresh.adoption_prompt);
  // A new app looks again, finds no marker and counts both files.
  EXPECT_EQ(*fresh.adoption_prompt, (AdoptionOffer{AdoptionKind::Waiting, 2}));
}

// The offer has to wait its turn, and it must not be marked as checked meanwhile, or it would
// never come once the permissions window has closed.
TEST_F(SignedOutCard, NoOfferWhileThePermissionsWindowIsOpen) {
  write(local("a.json"), "{}");
  App app = App::make();
  app.permissions_setup_open = true;
  FrameInput input;
  logic_frame(app, input);
  logic_frame(app, input);
  EXPECT_FALSE(app.adoption_prompt);
  EXPECT_FALSE(app.adoption_checked);
  input.push_key_press(Key::Escape, {});
  logic_frame(app, input);
  EXPECT_FALSE(app.permissions_setup_open);
  // Leaving the window with Escape is recorded on disk as an acknowledgement.
  EXPECT_EQ(read(settings::config_dir() / "permissions_ack"), "1");
  ASSERT_TRUE(app.adoption_prompt);  // the same frame, once the window closed
  EXPECT_EQ(app.adoption_prompt->count, 1u);
}

TEST_F(SignedOutCard, AdoptionIntentOffersOrSaysWhy) {
  App app = App::make();
  // Asking by hand differs from the look at startup: with nothing waiting, it says so instead of
  // staying silent.
  first_leaf(app.tabs[0].root).adopt_request = true;
  FrameInput input;
  whole_frame(app, input);
  EXPECT_EQ(app.window_notice.text(), "No conversations were saved while you were signed out.");
  EXPECT_FALSE(app.adoption_prompt);
}

// Covers what is moved and under which name. a.json goes over as it is, and b.json stays because
// it names another owner. c.json meets a file of that name and becomes c-adopted.json, so the
// account's own file isn't overwritten. The events file stays behind since it is not a .json file.
TEST_F(SignedOutCard, MovingInAndBack) {
  write(local("a.json"), R"({"title":"A","created_epoch":1,"items":[]})");
  write(local("b.json"), R"({"title":"B","created_epoch":1,"owner_uid":"other","items":[]})");
  write(local("c.json"), R"({"title":"C","created_epoch":1,"items":[]})");
  write(local("c.events.jsonl"), "x");
  write(mine("c.json"), R"({"title":"mine"})");
  write(settings::account_dir() / "local_adoption_declined", "1");
  auto moved = adopt_local_conversations();
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, 2u);
  // The record keeps the old and the new name, which is what lets c-adopted.json return as c.json.
  EXPECT_EQ(read_adopted_list(), (std::vector<AdoptedFile>{{"a.json", "a.json"}, {"c.json", "c-adopted.json"}}));
  const auto key = *settings::current_account_key();
  EXPECT_EQ((*json::parse_value(read(mine("a.json"))))["owner_uid"], key);
  EXPECT_EQ((*json::parse_value(read(mine("c-adopted.json"))))["title"], "C");
  EXPECT_EQ(read(mine("c.json")), R"({"title":"mine"})");
  EXPECT_TRUE(fs::exists(local("b.json")));
  EXPECT_TRUE(fs::exists(local("c.events.jsonl")));
  // Moving in takes back an earlier refusal.
  EXPECT_FALSE(adoption_declined());

  auto back = move_back_adopted();
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, 2u);
  EXPECT_EQ((*json::parse_value(read(local("c.json"))))["owner_uid"], "");
  EXPECT_FALSE(fs::exists(mine("a.json")));
  // The record goes with the last move, so a second call is an error and not a success with zero
  // files.
  EXPECT_FALSE(fs::exists(settings::account_dir() / "adopted_from_local.json"));
  auto nothing = move_back_adopted();
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().message, "There is nothing to move back.");

  // A record naming paths outside the two folders moves nothing.
  write(settings::account_dir() / "x.json", "{}");
  // Both names climb out of their folders with dots. Such an entry is skipped and counted as not
  // moved: the answer is a success with 0, x.json stays, and no out.json appears where the path
  // would lead.
  write(settings::account_dir() / "adopted_from_local.json", R"([{"from":"../../out.json","to":"../x.json"}])");
  auto outside = move_back_adopted();
  ASSERT_TRUE(outside);
  EXPECT_EQ(*outside, 0u);
  EXPECT_TRUE(fs::exists(settings::account_dir() / "x.json"));
  EXPECT_FALSE(fs::exists(signed_out_conversations_dir().parent_path().parent_path() / "out.json"));
}

// The card's buttons in the headless toolkit: keep them separate, then move in and back.
TEST_F(SignedOutCard, ButtonsOfTheCard) {
  write(local("a.json"), "{}");
  test::UiHarness ui({.width = 1000, .height = 700});
  App app = App::make();
  FrameInput input;
  // Where the second button can be clicked; it depends on the width of the first label and is
  // worked out while a frame is running.
  float second_x = 0;
  auto frame = [&] {
    FrameEnv env{input};
    signed_out_step(app, env);
    input.begin_frame();
  };
  // The first button sits just inside the card's bottom-left margin; the second 10 further on.
  auto button_y = [] {
    ImGuiWindow* w = ImGui::FindWindowByName("##signed_out_card");
    // The bottom margin is 18, and another 8 up lands inside the button.
    return w->Pos.y + w->Size.y - 18 - 8;
  };
  auto first_x = [] { return ImGui::FindWindowByName("##signed_out_card")->Pos.x + 22 + 8; };
  auto after = [&](const std::string& label) {
    const float padding = ImGui::GetStyle().FramePadding.x;
    // From the first button's left edge, add its text and the padding on both sides to reach its
    // right edge, then the gap of 10 and 8 more to be inside the second button.
    second_x = first_x() - 8 + ui::text_width(label, ui::proportional_font(12)) + 2 * padding + 10 + 8;
  };
  // Several frames first, because the size of the card, and with it the place of the buttons, has
  // to settle.
  ui.run_bare(6, [&] {
    frame();
    after("Move 1 into this account");
  });
  ASSERT_TRUE(app.adoption_prompt);
  // The second button keeps the conversations separate. It closes the card and leaves the marker
  // that prevents the next offer.
  ui.click(second_x, button_y());
  ui.run_bare(4, frame);
  EXPECT_FALSE(app.adoption_prompt);
  EXPECT_TRUE(adoption_declined());
  EXPECT_EQ(app.window_notice.text(), "Kept separate. Reopen this from the command palette if you change your mind.");

  // Asking directly brings the card back in spite of that marker; nullopt means there was no
  // reason to refuse.
  ASSERT_EQ(adopt_signed_out_conversations(app.adoption_prompt), std::nullopt);
  ui.run_bare(6, frame);
  // The first button moves the file in, and the card stays open with the offer changed from
  // Waiting to Adopted.
  ui.click(first_x(), button_y());
  ui.run_bare(6, [&] {  // the card fits its new text a frame after it changed
    frame();
    after("Move them back");
  });
  EXPECT_EQ(app.window_notice.text(), "Moved 1 conversation into ada@x.test.");
  ASSERT_TRUE(app.adoption_prompt);
  EXPECT_EQ(*app.adoption_prompt, (AdoptionOffer{AdoptionKind::Adopted, 1}));
  EXPECT_TRUE(fs::exists(mine("a.json")));
  // The same spot as before, but the button there now moves the files back.
  ui.click(first_x(), button_y());
  ui.run_bare(4, frame);
  EXPECT_EQ(app.window_notice.text(), "Moved 1 conversation back to the signed-out history.");
  EXPECT_FALSE(app.adoption_prompt);
  EXPECT_TRUE(fs::exists(local("a.json")));
}

}  // namespace
}  // namespace drav::app
