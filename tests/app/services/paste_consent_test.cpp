// Paste failures routed to the agent, the pane or the window; the consent card's pane.
#include "app/services/paste_consent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <imgui.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "agent/agent_session.h"
#include "agent/ui/agent_pane.h"
#include "app/services/attachments.h"
#include "app/window/frame_steps.h"
#include "app/tabs/pane_tree.h"
#include "app/window/toasts.h"
#include "app/services/voice_consent_card.h"
#include "startup/clipboard_capture.h"
#include "drav/core/log.h"
#include "drav/core/log_clipboard.h"
#include "pane/dictation.h"
#include "settings/settings_store.h"
#include "support/app_window.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

// The first text says nothing about formats itself; the match comes from the wording that
// glfw_error_message adds for the code. A timeout must not match, since it does not show that the
// clipboard holds something else, such as an image.
TEST(PasteFailure, OtherFormatRecognisedFromTheToolkitText) {
  // GLFW_FORMAT_UNAVAILABLE is 0x00010009.
  EXPECT_TRUE(clipboard_has_other_format(glfw_error_message(0x00010009, "X11: Failed to convert selection to string")));
  EXPECT_TRUE(clipboard_has_other_format("Wayland: mime type is not available"));
  EXPECT_TRUE(clipboard_has_other_format("no compatible format"));
  EXPECT_FALSE(clipboard_has_other_format("X11: timed out"));
}

// Each row changes little from the first, so a wrong route points at one fact. The third fact
// separates attaching from a notice on the pane, and it helps only when the error is about the
// format: with "timed out" the same facts give the pane notice. Setting the first, second or
// fourth fact sends the failure to the window.
TEST(PasteFailure, Routes) {
  const std::string image = "paste error: x (requested format is not available)";
  struct Case {
    std::string error;
    PasteFailureFacts facts;
    PasteFailureRoute want;
  } cases[] = {
      {image, {false, false, true, false}, PasteFailureRoute::AttachToAgent},
      {image, {true, false, true, false}, PasteFailureRoute::WindowNotice},
      {image, {false, true, true, false}, PasteFailureRoute::WindowNotice},
      {image, {false, false, false, false}, PasteFailureRoute::PaneNotice},
      {"timed out", {false, false, true, false}, PasteFailureRoute::PaneNotice},
      {"timed out", {false, false, false, true}, PasteFailureRoute::WindowNotice},
  };
  for (const auto& c : cases) EXPECT_EQ(route_paste_failure(c.error, c.facts), c.want) << c.error;
  EXPECT_EQ(paste_failed_text("boom"),
            "Paste failed \u2014 the clipboard could not be read (boom). Try copying again, or paste into a plain text "
            "editor and re-copy.");
}

TEST(DictationConsent, FirstPaneInTabOrderWaitsOthersAreDropped) {
  pane::Pane a, b, c;
  a.id = 1;
  b.id = 2;
  c.id = 3;
  b.voice_consent_request = true;
  c.voice_consent_request = true;
  // One call settles all waiting requests: it returns the first asking pane in list order and
  // clears the flag of the later one. The second call finds nothing, so the winner's own flag was
  // taken too and the card is not asked for twice.
  EXPECT_EQ(take_consent_requests({&a, &b, &c}), 2u);
  EXPECT_FALSE(c.voice_consent_request);
  EXPECT_EQ(take_consent_requests({&a, &b, &c}), std::nullopt);
}

// GLFW_FORMAT_UNAVAILABLE from a clipboard read, as the toolkit reports it on X.
constexpr int kFormatUnavailable = 0x00010009;

// Reports the error while a ClipboardReadScope is alive, at error level and under the clipboard
// log target. Nothing is shown yet; the next notices_frame picks the error up and routes it.
void fail_a_paste(int code, const char* description) {
  ClipboardReadScope scope;
  core::capture_clipboard_paste_error(log::Level::Error, core::kClipboardLogTarget,
                                      glfw_error_message(code, description));
}

// Runs the notice step as the frame does, without drawing.
void notices_frame(App& app) {
  // The input is new in each call, so no key or click carries over from one frame to the next.
  FrameInput input;
  FrameEnv env{input};
  env.draw = false;
  queued_notices_step(app, env);
}

// Attachments arrive only through poll_attachment_job, so this loop has to poll and not just
// sleep. It gives up silently after 20 seconds; callers must check the count themselves. The pane
// must already have an agent.
void wait_for_attachments(Pane& pane, std::size_t n) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pane.agent->attachments.size() < n && std::chrono::steady_clock::now() < until) {
    agent::poll_attachment_job(*pane.agent);
    std::this_thread::yield();
  }
}

// A 5 × 3 screenshot as ImageMagick writes it.
std::vector<std::uint8_t> real_png() {
  // The bytes are read into the returned vector while the directory object is still alive. The
  // ImageMagick `convert` program has to be on the path; without it the expectation fails and the
  // result is empty.
  test::TempDir dir;
  const auto file = dir / "shot.png";
  EXPECT_EQ(std::system(("convert -size 5x3 xc:blue PNG32:'" + file.string() + "'").c_str()), 0);
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Puts a known PNG behind the clipboard image reader, so a test needs no real clipboard. Tests may
// install their own reader on top: TearDown puts back the one that SetUp found, whatever was set
// in between.
class PasteFailureFrame : public ::testing::Test {
 protected:
  // Takes and drops an error that an earlier test may have left, which would otherwise be routed
  // in this test's first frame.
  void SetUp() override {
    (void)core::take_clipboard_paste_error();
    previous_ = set_clipboard_image_reader([this]() -> Result<std::vector<std::uint8_t>> { return png_; });
  }
  // The installed reader captures `this`, so it has to be replaced before the fixture is
  // destroyed.
  void TearDown() override { set_clipboard_image_reader(std::move(previous_)); }
  std::vector<std::uint8_t> png_ = real_png();
  ClipboardImageReader previous_;
};

// The same error is sent to an agent pane and to a terminal pane, and only the agent can take the
// image. The attachment is built by a job after the frame, hence the wait before the checks.
TEST_F(PasteFailureFrame, ImageOnlyClipboardAttachesToTheAgentAndFailsOnATerminal) {
  App app = App::make();
  Pane& pane = *active_pane(app);
  pane.agent = agent::AgentSession::make("/", std::nullopt, pane.id);
  fail_a_paste(kFormatUnavailable, "X11: Failed to convert selection to string");
  notices_frame(app);
  wait_for_attachments(pane, 1);
  ASSERT_EQ(pane.agent->attachments.size(), 1u);
  EXPECT_EQ(pane.agent->attachments[0].name, "screenshot.png");
  EXPECT_EQ(pane.agent->attachments[0].media_type, "image/png");
  EXPECT_TRUE(pane.agent->attachments[0].data_b64.starts_with("iVBORw0KGgo"));  // sent as a PNG
  EXPECT_FALSE(pane.toast);

  // The same clipboard on a terminal pane: the failure with its reason, on the pane.
  App term = App::make();
  // The first window's frame already consumed the earlier error, so it has to be reported again.
  fail_a_paste(kFormatUnavailable, "X11: Failed to convert selection to string");
  notices_frame(term);
  Pane& t = *active_pane(term);
  ASSERT_TRUE(t.toast);
  EXPECT_EQ(t.toast->text, paste_failed_text("X11: Failed to convert selection to string (requested format is not "
                                             "available)"));
  EXPECT_FALSE(term.window_notice.text());
}

// No pane here has an agent, so the ordinary place for the failure is a toast on the pane. Each
// row sets one state that may get in the way and says whether the window notice takes over.
TEST_F(PasteFailureFrame, WhereTheFailureGoesWhenThePaneCannotTakeIt) {
  struct Case {
    const char* name;
    std::function<void(App&)> setup;
    bool window_notice;
  } cases[] = {
      // The settings flag draws no page over the panes yet, so the pane still takes the failure.
      {"settings flag", [](App& a) { a.window.settings_page = 2; }, false},
      {"runs dashboard", [](App& a) { a.window.runs_dashboard_open = true; }, true},
      {"review focused", [](App& a) { a.code_review = review::ReviewPanel::make("/", false); a.code_review->has_keyboard_focus = true; }, true},
      {"review open, not focused", [](App& a) { a.code_review = review::ReviewPanel::make("/", false); }, false},
      {"program running", [](App& a) { active_pane(a)->interactive.emplace("vim"); }, true},
      {"no pane", [](App& a) { a.tabs[0].focused = 999; }, true},
  };
  for (const Case& c : cases) {
    App app = App::make();
    c.setup(app);
    fail_a_paste(kFormatUnavailable, "X11: Failed to convert selection to string");
    notices_frame(app);
    // Looks the pane up by its id and not as the active one: the "no pane" row focuses id 999,
    // which does not exist, yet pane 0 must still be checked for a stray toast.
    const Pane* pane = find_pane(app.tabs[0].root, 0);
    const std::string want = paste_failed_text("X11: Failed to convert selection to string (requested format is not "
                                               "available)");
    if (c.window_notice) {
      EXPECT_EQ(app.window_notice.text(), want) << c.name;
      EXPECT_FALSE(pane->toast) << c.name;
    } else {
      ASSERT_TRUE(pane->toast) << c.name;
      EXPECT_EQ(pane->toast->text, want) << c.name;
    }
  }
}

TEST_F(PasteFailureFrame, AnImageStillBeingReadRefusesTheNext) {
  std::promise<void> release;
  // A shared future can be copied into the reader, which a plain one cannot. The reader blocks on
  // it, so the first job is certain to be unfinished when the second paste comes.
  auto gate = release.get_future().share();
  set_clipboard_image_reader([gate, png = png_]() -> Result<std::vector<std::uint8_t>> {
    gate.wait();
    return png;
  });
  App app = App::make();
  Pane& pane = *active_pane(app);
  pane.agent = agent::AgentSession::make("/", std::nullopt, pane.id);
  fail_a_paste(kFormatUnavailable, "X11: Failed to convert selection to string");
  notices_frame(app);
  fail_a_paste(kFormatUnavailable, "X11: Failed to convert selection to string");
  notices_frame(app);
  ASSERT_TRUE(pane.toast);
  EXPECT_EQ(pane.toast->text, kStillAttaching);
  release.set_value();
  wait_for_attachments(pane, 1);
  // Still one after the gate opens: the second paste was refused outright, not queued for later.
  EXPECT_EQ(pane.agent->attachments.size(), 1u);
  EXPECT_FALSE(pane.agent->attach_job);
}

TEST_F(PasteFailureFrame, AnUnreadableClipboardImageSaysSoInTheStatusLine) {
  // The reader fails with one text and the composer notice shows another, so the owner's error
  // does not reach the user here.
  set_clipboard_image_reader([]() -> Result<std::vector<std::uint8_t>> { return fail("the owner did not answer"); });
  App app = App::make();
  Pane& pane = *active_pane(app);
  pane.agent = agent::AgentSession::make("/", std::nullopt, pane.id);
  fail_a_paste(kFormatUnavailable, "X11: Failed to convert selection to string");
  notices_frame(app);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pane.agent->attach_job && std::chrono::steady_clock::now() < until) agent::poll_attachment_job(*pane.agent);
  ASSERT_TRUE(pane.agent->composer_notice);
  // The reader's own text, as the paste worker sends it.
  EXPECT_EQ(pane.agent->composer_notice->text, "no image on the clipboard — copy a screenshot and try again");
  EXPECT_EQ(pane.agent->composer_notice->kind, 0);
  EXPECT_TRUE(pane.agent->attachments.empty());
}

// Replaces the dictation worker with one that only stores its arguments, so `started_` counts the
// dictations that would have begun. SetUp also empties the toast list, so that a test sees just
// its own toasts.
class DictationConsentFrame : public test::TempHomeTest {
 protected:
  void SetUp() override {
    take_toasts();
    previous_ = pane::set_dictation_worker([this](pane::DictationWorkerArgs args) { started_.push_back(std::move(args)); });
  }
  void TearDown() override { pane::set_dictation_worker(std::move(previous_)); }
  std::vector<pane::DictationWorkerArgs> started_;
  pane::DictationWorker previous_;
};

TEST_F(DictationConsentFrame, EscapeClosesTheCardWithoutConsent) {
  App app = test::window_of(2, 1);
  // The request sits in the second tab, so the card has to be found by looking through the tabs.
  app.tabs[1].root.leaf()->voice_consent_request = true;
  notices_frame(app);
  ASSERT_TRUE(app.dictation_consent);
  FrameInput input;
  // Escape comes in a second frame, after the card has opened, and through FrameInput, since
  // nothing is drawn.
  input.push_key_press(Key::Escape, {});
  FrameEnv env{input};
  env.draw = false;
  queued_notices_step(app, env);
  EXPECT_FALSE(app.dictation_consent);
  EXPECT_FALSE(settings::settings_snapshot()->voice_cloud_consent);
  EXPECT_EQ(take_toasts(), std::vector<std::string>{std::string(kVoiceOffText)});
  EXPECT_TRUE(started_.empty());
}

TEST_F(DictationConsentFrame, AClickBesideTheCardDoesNothing) {
  App app = App::make();
  active_pane(app)->voice_consent_request = true;
  test::UiHarness ui;
  FrameInput input;
  FrameEnv env{input};
  ui.run_bare(3, [&] { queued_notices_step(app, env); });
  // The optional holds pane id 0, which differs from being empty; the comparison checks both that
  // a card is open and whose it is.
  ASSERT_EQ(app.dictation_consent, 0u);
  ui.click(8.0f, 8.0f);
  ui.run_bare(4, [&] { queued_notices_step(app, env); });
  EXPECT_EQ(app.dictation_consent, 0u);
  EXPECT_FALSE(app.window_notice.text());
  EXPECT_TRUE(take_toasts().empty());
  EXPECT_FALSE(settings::settings_snapshot()->voice_cloud_consent);
}

// Answers the card by clicking the drawn buttons. Allowing stores the consent even when the asking
// pane has closed in the meantime, but then no dictation starts and a notice says why. Refusing
// stores nothing.
TEST_F(DictationConsentFrame, TheCardsButtonsAnswer) {
  struct Case {
    bool allow;
    bool close_pane;
    std::optional<std::string> notice;  // the toast, once the next frame took it
    bool starts;
  } cases[] = {
      {true, false, std::nullopt, true},
      {true, true, std::string(kConsentPaneClosedText), false},
      {false, false, std::string(kVoiceOffText), false},
  };
  for (const Case& c : cases) {
    // Settings, recorded starts and toasts outlive one pass of the loop, so each is cleared; a
    // consent left from the first row would spoil the next.
    settings::update_settings([](settings::DravSettings& s) { s.voice_cloud_consent.reset(); });
    started_.clear();
    take_toasts();
    App app = test::window_of(1, 2);
    Pane* asking = find_pane(app.tabs[0].root, 1);
    ASSERT_NE(asking, nullptr);
    asking->voice_consent_request = true;
    test::UiHarness ui;
    FrameInput input;
    FrameEnv env{input};
    ui.run_bare(3, [&] { queued_notices_step(app, env); });
    ASSERT_EQ(app.dictation_consent, 1u);
    // The pane goes away while its card is open. `asking` must not be used after this; it is read
    // again only in the row that starts dictation, which keeps its pane.
    if (c.close_pane) {
      ASSERT_TRUE(remove_pane_from_tree(app.tabs[0].root, 1));
    }
    // The button rectangles come from the card's last drawing, so they are valid only after the
    // frames above.
    const VoiceConsentButtons b = last_voice_consent_buttons();
    const ui::Rect r = c.allow ? b.allow : b.not_now;
    // time() reads the kernel's coarse clock, which can still show the last second when the
    // system clock the product reads has passed it; both bounds read the product's clock.
    const auto system_seconds = [] {
      return std::uint64_t(std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
    };
    const auto before = system_seconds();
    ui.click(r.center().x, r.center().y);
    ui.run_bare(4, [&] { queued_notices_step(app, env); });
    EXPECT_FALSE(app.dictation_consent);
    EXPECT_EQ(app.window_notice.text(), c.notice) << c.allow << c.close_pane;
    EXPECT_EQ(started_.size(), c.starts ? 1u : 0u);
    if (c.starts) {
      EXPECT_TRUE(asking->dictation_rx);
    }
    const auto consent = settings::settings_snapshot()->voice_cloud_consent;
    ASSERT_EQ(consent.has_value(), c.allow);
    if (consent) {
      EXPECT_GE(consent->accepted_at, before);
      EXPECT_LE(consent->accepted_at, system_seconds());
      EXPECT_NE(consent->version, 0u);
    }
  }
}

}  // namespace
}  // namespace drav::app
