// The sign-in dialog in the headless toolkit: both views, the code and its countdown, the busy
// form, Escape, the keyboard path to a sign-in, and the site pages through a fake opener.
#include "app/account/sign_in_form.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <functional>
#include <thread>

#include "drav/core/json/value.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_opener.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

// Polls a condition that a worker thread makes true. The condition often runs a frame itself,
// since results reach the form only while the dialog is drawn. It is checked once more after the
// 30 seconds, so a change during the last sleep still counts.
bool dialog_eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// A browser job whose events the test sends.
core::Sender<BrowserSignInEvent> fake_browser_job(AuthForm& form) {
  auto [tx, rx] = core::make_channel<BrowserSignInEvent>(std::nullopt);
  // The job goes straight into the form with no worker behind it. It has no code yet, so the
  // dialog starts out asking for one, and the events come only from the returned sender. The
  // shared flag is the cancel signal; a test copies the pointer first, because the job is gone
  // from the form when the flag is worth reading.
  form.browser_job.emplace(BrowserSignInJob{std::move(rx), std::nullopt,
                                            std::chrono::steady_clock::now() + std::chrono::seconds(600),
                                            std::make_shared<std::atomic<bool>>(false), {}});
  return std::move(tx);
}

// An empty url stands for a code that came without a page to reopen.
BrowserSignInEvent issued(std::string code, std::uint64_t expires_in = 600, std::string url = "") {
  return {BrowserSignInKind::CodeIssued, DeviceCode{std::move(code), "dt", std::move(url), expires_in}, {}};
}

// The rectangles come from sign_in_dialog_buttons(), so at least one frame must have drawn the
// button before it can be clicked.
void click_rect(test::UiHarness& ui, ui::Rect r) { ui.click(r.center().x, r.center().y); }

// The dialog in a window of its own, every frame of the harness.
struct DialogRun {
  DialogRun(test::UiHarness& u, AuthForm& f, bool d = true) : ui(u), form(f), dismissable(d) {}
  test::UiHarness& ui;
  AuthForm& form;
  bool dismissable;
  // Takes the shapes of the large code only, which is why tests can count its texts to tell
  // whether a code is on screen.
  ui::RecordingPainter code;
  SignInOutcome last;
  std::vector<SignInOutcome> outcomes;
  void frames(int n) {
    ui.run(n, [&] {
      // Cleared every frame, so after a run of several frames it holds the last frame's shapes and
      // not a pile of all of them.
      code.clear();
      ImGui::SetNextWindowPos(ImVec2(20, 20));
      ImGui::SetNextWindowSize(ImVec2(420, 700));
      ImGui::Begin("##dialog_host", nullptr, ImGuiWindowFlags_NoDecoration);
      last = sign_in_dialog(form, dismissable, &code);
      // An outcome is returned in a single frame and the next one overwrites last, so anything but
      // Idle is kept here. A test can then also see that an outcome came exactly once.
      if (last.kind != SignInOutcomeKind::Idle) outcomes.push_back(last);
      ImGui::End();
    });
  }
};

class SignInDialog : public test::FakeOpenerTest {
 protected:
  void SetUp() override {
    FakeOpenerTest::SetUp();
    home_.emplace();
    // Relay and account state live outside the fixture and would carry over from the test before,
    // so both are reset here and again at the end.
    relay::testing::reset_relay_http();
    settings::testing::reset_account_cells();
    // No relay answers: the provider fetch finds nothing.
    home_->set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
  }
  void TearDown() override {
    relay::testing::reset_relay_http();
    settings::testing::reset_account_cells();
    // The relay and then the home go before the base class takes down the fake opener, the reverse
    // of the order in which they were set up.
    relay_.reset();
    home_.reset();
    FakeOpenerTest::TearDown();
  }
  // Starts a relay with the given scenario entries and points the dialog at it. The entries are
  // JSON objects joined by commas, without a comma at the end, because the text is set between the
  // health entry and the closing bracket.
  void serve(const std::string& entries) {
    test::FakeRelayOptions o;
    o.scenario_json = R"({"http":[{"method":"GET","path":"/health","status":200,"body":"ok"},)" + entries + "]}";
    relay_.emplace(o);
    ASSERT_TRUE(relay_->started());
    home_->set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    // Reset after the address has changed, so the next request starts from the new address and not
    // from what was kept for the old one.
    relay::testing::reset_relay_http();
  }
  std::optional<test::TempHome> home_;
  std::optional<test::FakeRelay> relay_;
};

TEST_F(SignInDialog, TextsOfTheCodeCountdownAndProviders) {
  struct Code {
    const char* in;
    const char* shown;
  } codes[] = {{"ABCD1234", "ABCD-1234"}, {"ABC123", "ABC123"}, {"ABC\xC3\xA9" "123", "ABC\xC3\xA9" "123"},
               {"ABCD\xC3\xA9" "12", "ABCD-\xC3\xA9" "12"}, {"ABCD12345", "ABCD12345"}, {"", ""}};
  for (const auto& c : codes) EXPECT_EQ(shown_sign_in_code(c.in), c.shown) << c.in;
  // 545 seconds are 9 minutes and 5 seconds; the seconds are padded to two digits, the minutes are
  // not.
  EXPECT_EQ(countdown_text(545), "9:05");
  EXPECT_EQ(countdown_text(600), "10:00");
  EXPECT_EQ(countdown_text(0), "0:00");
  EXPECT_EQ(countdown_text(30), "0:30");
  struct Label {
    const char* id;
    const char* label;
  } labels[] = {{"google", "Google"}, {"apple", "Apple"}, {"github", "GitHub"}, {"acme", "acme"}, {"GOOGLE", "GOOGLE"}};
  for (const auto& l : labels) EXPECT_EQ(provider_label(l.id), l.label);
}

TEST_F(SignInDialog, TheCodeIsDrawnLargeWithItsCountdownDeadline) {
  struct Case {
    std::uint64_t expires_in;
    int seconds;
  } cases[] = {{10, 30}, {300, 300}, {86400, 600}};
  for (const auto& c : cases) {
    test::UiHarness ui;
    AuthForm form;
    auto tx = fake_browser_job(form);
    DialogRun run(ui, form);
    run.frames(1);
    EXPECT_TRUE(run.code.all<ui::TextShape>().empty());  // still asking for a code
    ASSERT_TRUE(tx.try_send(issued("ABCD1234", c.expires_in)));
    run.frames(1);
    const auto texts = run.code.all<ui::TextShape>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "ABCD-1234");
    EXPECT_EQ(texts[0].font, ui::proportional_font(28));
    ASSERT_TRUE(form.browser_job && form.browser_job->code);
    // The cast drops the fraction, so a fresh 30 second deadline already reads 29. The five
    // seconds of slack below leave room for a slow machine.
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(form.browser_job->deadline -
                                                                       std::chrono::steady_clock::now());
    EXPECT_LE(left.count(), c.seconds);
    EXPECT_GE(left.count(), c.seconds - 5);
  }
}

// Both events wait in the channel before the first frame, and that one frame must take them both.
// If it stopped after the code, the sign-in would come a frame late and the code would flash up.
TEST_F(SignInDialog, CodeAndSignInInOneFrameEndsWithoutDrawingTheCode) {
  test::UiHarness ui;
  AuthForm form;
  auto tx = fake_browser_job(form);
  // Holding the pointer keeps the flag alive after the form has dropped the job.
  auto cancel = form.browser_job->cancel;
  ASSERT_TRUE(tx.try_send(issued("ABCD1234")));
  ASSERT_TRUE(tx.try_send({BrowserSignInKind::SignedIn, {}, "ada@x.test"}));
  DialogRun run(ui, form);
  run.frames(1);
  ASSERT_EQ(run.outcomes.size(), 1u);
  EXPECT_EQ(run.outcomes[0].kind, SignInOutcomeKind::SignedIn);
  EXPECT_EQ(run.outcomes[0].email, "ada@x.test");
  EXPECT_TRUE(run.code.all<ui::TextShape>().empty());
  EXPECT_FALSE(form.browser_job);
  EXPECT_TRUE(cancel->load());
}

TEST_F(SignInDialog, AFailedJobReturnsToTheFormWithItsMessage) {
  test::UiHarness ui;
  AuthForm form;
  {
    // The sender dies at the end of this block, so the dialog finds a message in a channel that is
    // already closed. The message must win over the closing.
    auto tx = fake_browser_job(form);
    ASSERT_TRUE(tx.try_send({BrowserSignInKind::Failed, {}, "The sign-in request expired \u2014 try again."}));
  }
  DialogRun run(ui, form);
  run.frames(2);
  EXPECT_FALSE(form.browser_job);
  EXPECT_EQ(form.error, "The sign-in request expired \u2014 try again.");
  EXPECT_GT(sign_in_dialog_buttons().primary.width(), 0);  // the form view is back
  // A password job whose worker vanished without a word.
  {
    // Here the sender goes without sending anything. The closed channel is the only sign that the
    // worker is gone, and it must end the busy state with a general error, or the form would stay
    // locked.
    auto [tx, rx] = core::make_channel<PasswordAuthResult>(std::nullopt);
    form.password_job.emplace(std::move(rx));
    form.busy = true;
  }
  run.frames(1);
  EXPECT_FALSE(form.busy);
  EXPECT_EQ(form.error, "Sign-in failed. Please try again.");
}

// Runs the same browser view twice. When it is dismissable, Escape closes the whole dialog;
// otherwise only the button leads out, and it leads back to the form without an outcome. Both ways
// must set the cancel flag, since that is what tells the job to stop.
TEST_F(SignInDialog, UsePasswordInsteadAndEscapeLeaveTheBrowserView) {
  for (bool dismissable : {true, false}) {
    test::UiHarness ui;
    AuthForm form;
    auto tx = fake_browser_job(form);
    auto cancel = form.browser_job->cancel;
    // A https address, so the reopen link is drawn; the width check below relies on it.
    ASSERT_TRUE(tx.try_send(issued("ABCD1234", 600, "https://drav.test/a")));
    DialogRun run(ui, form, dismissable);
    run.frames(2);
    EXPECT_GT(sign_in_dialog_buttons().reopen.width(), 0);
    ui.chord(ImGuiKey_Escape);
    run.frames(3);
    if (dismissable) {
      ASSERT_EQ(run.outcomes.size(), 1u);
      EXPECT_EQ(run.outcomes[0].kind, SignInOutcomeKind::Dismissed);
      EXPECT_TRUE(cancel->load());
      continue;
    }
    // Not dismissable: Escape does nothing; the button goes back to the form.
    EXPECT_TRUE(run.outcomes.empty());
    ASSERT_TRUE(form.browser_job);
    click_rect(ui, sign_in_dialog_buttons().use_password);
    run.frames(4);
    EXPECT_FALSE(form.browser_job);
    EXPECT_TRUE(cancel->load());
    EXPECT_TRUE(run.outcomes.empty());
  }
}

TEST_F(SignInDialog, UnsafeAddressesOfferNoReopenLink) {
  // A reopen link is offered for none of these: a local file, a script address and no address at
  // all. Its width stays 0 while the code itself is still drawn.
  for (const char* url : {"file:///etc/passwd", "javascript:x", ""}) {
    test::UiHarness ui;
    AuthForm form;
    auto tx = fake_browser_job(form);
    ASSERT_TRUE(tx.try_send(issued("ABCD1234", 600, url)));
    DialogRun run(ui, form);
    run.frames(2);
    EXPECT_EQ(run.code.all<ui::TextShape>().size(), 1u) << url;  // the code shows
    EXPECT_EQ(sign_in_dialog_buttons().reopen.width(), 0) << url;
  }
}

TEST_F(SignInDialog, BusyDisablesAllButCancel) {
  test::UiHarness ui;
  AuthForm form;
  form.providers = {"google"};
  form.providers_requested = true;
  // The sender is held until the end of the test and never used. If it were dropped, the next
  // frame would take the job as failed and the form would no longer be busy.
  auto [tx, rx] = core::make_channel<PasswordAuthResult>(std::nullopt);
  form.password_job.emplace(std::move(rx));
  form.busy = true;
  DialogRun run(ui, form);
  run.frames(2);
  // A copy from before the clicks. The cancel click further down uses it too, although the form
  // has changed to its create mode by then.
  const SignInDialogButtons b = sign_in_dialog_buttons();
  EXPECT_EQ(b.first_provider.width(), 0);  // provider buttons hidden while busy
  click_rect(ui, b.browser);
  click_rect(ui, b.mode_link);
  click_rect(ui, b.forgot);
  ui.chord(ImGuiKey_Escape);
  run.frames(10);
  // None of the clicks had an effect on the sign-in: no browser job, no error and no page handed
  // to the opener.
  EXPECT_FALSE(form.browser_job);
  EXPECT_FALSE(form.error);
  EXPECT_EQ(args("xdg-open"), std::nullopt);
  EXPECT_TRUE(run.outcomes.empty());
  EXPECT_TRUE(form.create_mode);  // the mode link still toggles
  click_rect(ui, b.cancel);
  run.frames(4);
  ASSERT_EQ(run.outcomes.size(), 1u);
  EXPECT_EQ(run.outcomes[0].kind, SignInOutcomeKind::Dismissed);
}

TEST_F(SignInDialog, EscapeDismissesOnlyWhenDismissable) {
  for (bool dismissable : {true, false}) {
    test::UiHarness ui;
    AuthForm form;
    DialogRun run(ui, form, dismissable);
    run.frames(2);
    ui.chord(ImGuiKey_Escape);
    run.frames(3);
    EXPECT_EQ(run.outcomes.size(), dismissable ? 1u : 0u);
    // The cancel button follows the same flag as Escape, so a dialog that may not be dismissed
    // shows no way out.
    EXPECT_EQ(sign_in_dialog_buttons().cancel.width() > 0, dismissable);
  }
}

TEST_F(SignInDialog, ProviderButtonsInTheRelaysOrderStartTheBrowserSignIn) {
  // The poll keeps answering pending, so the job stays in its waiting state long enough for the
  // code to be drawn and checked.
  serve(R"({"method":"GET","path":"/v1/auth/providers","status":200,"body":"{\"providers\":[\"google\",\"apple\",\"acme\"]}"},)"
        R"({"method":"POST","path":"/v1/device/start","status":200,"body":"{\"user_code\":\"WXYZ9876\",\"device_token\":\"d\"}"},)"
        R"({"method":"POST","path":"/v1/device/poll","status":200,"body":"{\"status\":\"pending\"}"})");
  test::UiHarness ui;
  AuthForm form;
  DialogRun run(ui, form);
  ASSERT_TRUE(dialog_eventually([&] {
    run.frames(1);
    return form.providers.size() == 3;
  }));
  EXPECT_EQ(form.providers, (std::vector<std::string>{"google", "apple", "acme"}));
  // One more frame records the button rectangles with all three providers in place, since the list
  // may have arrived during the last one.
  run.frames(1);
  click_rect(ui, sign_in_dialog_buttons().first_provider);
  run.frames(3);
  ASSERT_TRUE(form.browser_job);
  ASSERT_TRUE(dialog_eventually([&] {
    run.frames(1);
    return !run.code.all<ui::TextShape>().empty();
  }));
  EXPECT_EQ(run.code.all<ui::TextShape>()[0].text, "WXYZ-9876");
  take_sign_in_result(form);
}

// Goes the whole way by keyboard: the focus flag puts the cursor in the email field, Tab moves to
// the password and Enter submits. The email is typed with spaces around it, which must be gone
// from both the outcome and the saved session. The password is wiped from the form once it has
// served.
TEST_F(SignInDialog, KeysTypeTheFieldsAndEnterSignsIn) {
  serve(R"({"method":"POST","path":"/v1/auth/signin","status":200,"body":"{\"token\":\"t-keys\"}"})");
  test::UiHarness ui;
  AuthForm form;
  form.focus_email = true;
  DialogRun run(ui, form);
  run.frames(2);
  ui.type_text("  ada@x.test ");
  ui.chord(ImGuiKey_Tab);
  ui.type_text("pw");
  ui.chord(ImGuiKey_Enter);
  run.frames(8);
  ASSERT_TRUE(dialog_eventually([&] {
    run.frames(1);
    return !run.outcomes.empty();
  }));
  EXPECT_EQ(run.outcomes[0].kind, SignInOutcomeKind::SignedIn);
  EXPECT_EQ(run.outcomes[0].email, "ada@x.test");
  EXPECT_TRUE(form.password.empty());
  EXPECT_EQ(settings::relay_token(), "t-keys");
  EXPECT_EQ(settings::signed_in_email(), "ada@x.test");
}

TEST_F(SignInDialog, EmptyFieldsStartNothing) {
  AuthForm form;
  // Spaces alone count as an empty email. The form is refused before a job starts, so busy stays
  // false.
  form.email = "   ";
  form.password = platform::SecretString("pw");
  submit_sign_in_form(form);
  EXPECT_EQ(form.error, "Enter your email and password.");
  EXPECT_FALSE(form.busy);
  EXPECT_FALSE(form.password_job);
}

TEST_F(SignInDialog, TheSitePagesOpenInTheBrowserOrSayWhereToGo) {
  const std::string host = website_host();
  const std::string site(website_url());
  // "Forgot password?" with a working and with a failing opener.
  for (int status : {0, 1}) {
    fake("xdg-open", status, "no browser");
    // Both openers get the same status; otherwise gio could make good for a failing xdg-open and
    // the error would never show.
    fake("gio", status, "no browser");
    test::UiHarness ui;
    AuthForm form;
    DialogRun run(ui, form);
    run.frames(2);
    click_rect(ui, sign_in_dialog_buttons().forgot);
    run.frames(4);
    if (status == 0) {
      // The notice names the host only, while the opener is handed the full address.
      EXPECT_EQ(form.notice, "Opened " + host + "/forgot in your browser \u2014 enter your email there.");
      EXPECT_EQ(args("xdg-open"), site + "/forgot\n");
    } else {
      EXPECT_FALSE(form.notice);
      ASSERT_TRUE(form.error);
      // Only the start and the end are compared, because the reason in the brackets comes from the
      // failed opener.
      EXPECT_TRUE(form.error->starts_with("Couldn't open your browser (")) << *form.error;
      EXPECT_TRUE(form.error->ends_with(") \u2014 go to " + site + "/forgot")) << *form.error;
    }
  }
  // A sign-up the relay hands to the web site.
  for (int status : {0, 1}) {
    fake("xdg-open", status, "no browser");
    fake("gio", status, "no browser");
    test::UiHarness ui;
    AuthForm form;
    form.create_mode = true;
    auto [tx, rx] = core::make_channel<PasswordAuthResult>(std::nullopt);
    form.password_job.emplace(std::move(rx));
    form.busy = true;
    // The answer is queued before the first frame, so a single frame takes it and opens the page.
    ASSERT_TRUE(tx.try_send({PasswordAuthKind::ContinueInBrowser, "Prove you're human."}));
    DialogRun run(ui, form);
    run.frames(1);
    // The form goes back to sign-in mode whether or not a browser opened, because the account is
    // made on the site and the user returns here to sign in.
    EXPECT_FALSE(form.create_mode);
    EXPECT_FALSE(form.busy);
    if (status == 0) {
      EXPECT_EQ(form.notice, "Opened " + host +
                                 "/signup in your browser \u2014 create your account there (it includes a quick check "
                                 "that you're human), then sign in here with the same email and password.");
      EXPECT_FALSE(form.error);
    } else {
      ASSERT_TRUE(form.error);
      // The relay's own text comes first and the failed opening is added in brackets, so neither
      // is lost.
      EXPECT_TRUE(form.error->starts_with("Prove you're human. (Couldn't open your browser: ")) << *form.error;
      EXPECT_TRUE(form.error->ends_with(" \u2014 go to " + site + "/signup.)")) << *form.error;
    }
  }
}

// Shows the difference between the two. Reset ends what is going on: job, messages, busy state and
// password, but the email, the mode and the opt-in stay for another try. Clear also empties those
// three. The provider list survives both, since it describes the relay and not the user.
TEST_F(SignInDialog, ResetAndClearKeepWhatTheyShould) {
  AuthForm form;
  form.email = "ada@x.test";
  form.password = platform::SecretString("secret");
  form.providers = {"google"};
  form.create_mode = true;
  form.marketing_opt_in = true;
  form.error = "e";
  form.notice = "n";
  form.busy = true;
  auto tx = fake_browser_job(form);
  auto cancel = form.browser_job->cancel;
  reset_sign_in_form(form);
  EXPECT_TRUE(cancel->load());
  EXPECT_FALSE(form.browser_job || form.error || form.notice || form.busy);
  EXPECT_TRUE(form.password.empty());
  EXPECT_TRUE(form.focus_email);
  EXPECT_EQ(form.email, "ada@x.test");
  EXPECT_TRUE(form.create_mode && form.marketing_opt_in);
  clear_sign_in_form(form);
  EXPECT_EQ(form.email, "");
  EXPECT_FALSE(form.create_mode || form.marketing_opt_in);
  EXPECT_EQ(form.providers, std::vector<std::string>{"google"});
}

}  // namespace
}  // namespace drav::app
