// The hand-off dialog: every error's text, the worker's messages on the real channel (steps,
// the last word, a silent close), the request, and the window in the headless toolkit: the
// folder check, the duration row, the steps, the outcome buttons and the closing rules.
#include "app/services/handoff_dialog.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <ctime>
#include <thread>

#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "text_hook.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;
using namespace handoff_error;

// Every text the toolkit draws while it lives, in order (the font atlas's own hook still runs).
class DrawnTexts {
 public:
  // Only one may live at a time: a second would take over the shared pointer and save hook itself
  // as the previous hook, which would then call itself without end. The pointer is set before the
  // hook is installed, so the first text drawn is already recorded.
  DrawnTexts() : previous_(drav_text_drawn_hook) {
    sink() = this;
    drav_text_drawn_hook = &hook;
  }
  ~DrawnTexts() {
    drav_text_drawn_hook = previous_;
    sink() = nullptr;
  }
  void clear() { texts.clear(); }
  // Compares the complete drawn string, so a passing check also proves that nothing was added
  // before or after it.
  bool has(std::string_view t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
  // Matches inside a string, which makes it the stricter choice for proving that something was not
  // drawn.
  bool has_part(std::string_view t) const {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& s) { return s.find(t) != std::string::npos; });
  }
  std::vector<std::string> texts;

 private:
  // The hook is a plain function pointer and carries no object, so the live recorder has to be
  // found through a static.
  static DrawnTexts*& sink() {
    static DrawnTexts* s = nullptr;
    return s;
  }
  static void hook(const ImFont* f, const char* b, const char* e) {
    if (DrawnTexts* s = sink()) {
      // The text is copied, because the pointers belong to the caller. A null end means the string
      // runs to its terminating zero.
      s->texts.emplace_back(b, e ? e : b + std::strlen(b));
      if (s->previous_) s->previous_(f, b, e);
    }
  }
  void (*previous_)(const ImFont*, const char*, const char*);
};

// The defaults describe a folder with nothing uncommitted and nothing unpushed, so the form shows
// no warnings unless a test passes counts.
RepoCheck github_check(std::uint64_t uncommitted = 0, std::optional<std::uint64_t> unpushed = 0) {
  RepoCheck c;
  c.root = "/work/tool";
  c.github_repo = "acme/tool";
  c.branch = "main";
  c.changed_entries = uncommitted;
  c.unpushed_commits = unpushed;
  return c;
}

// A record as the window opens it, without starting the folder check.
HandoffDialog form(std::optional<RepoCheck> check = std::nullopt) {
  // An empty repo_check means the answer is still awaited, which is different from a RepoCheck{}
  // that found no repository.
  HandoffDialog d;
  d.title = "Refactor the parser";
  d.conversation_id = "c-9";
  d.working_folder = "/work/tool";
  d.carried_text = "m-1";
  d.conversation_file = "/tmp/c-9.json";
  d.repo_check = std::move(check);
  return d;
}

// Formats in the machine's own time zone, so a test that does not set TZ can still predict the
// hour the window shows.
std::string local_hhmm(std::int64_t t) {
  const std::time_t tt = t;
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[8];
  std::strftime(buf, sizeof buf, "%H:%M", &tm);
  return buf;
}

TEST(HandoffDialog, ErrorTextsOfEveryKind) {
  const std::string tail = ". Nothing was handed off and nothing was billed.";
  // Wraps a cause in the sentence that most failures share, so a row in the table needs only the
  // part that differs.
  auto reason = [&](const std::string& r) { return "Drav in the cloud could not start (" + r + ")" + tail; };
  const std::string unavailable = "Not available on this Drav server yet. Nothing was handed off.";
  // BookingStatus 404 and 501 mean the feature is missing on the server and get the short text,
  // while 500 is reported with its code. LaunchStatus has no such exception: its 404 and 501 are
  // reported like any other code.
  const std::pair<HandoffError, std::string> cases[] = {
      {SaveFailed{"disk full"}, reason("this computer couldn't save it: disk full")},
      {NewerCopyElsewhere{}, "Another device has a newer copy of this conversation. Reopen it and try again."},
      {WriterBusy{}, "Another device is writing this conversation right now. Try again in a moment."},
      {SyncOff{}, "Cloud sync is off, and the handoff needs it — turn it on in Settings ▸ Account."},
      {SendFailed{"timed out"}, reason("the conversation wouldn't send: timed out")},
      {Refused{}, reason("the conversation was refused")},
      {OneAtATime{}, "One conversation at a time can be with Drav in the cloud. End that one first — send stop from "
                     "your phone, or take it back."},
      {NotEnoughCredits{120, 35}, "That long costs about 120 credits of cloud time and this account has 35. Choose a "
                                  "shorter time, or add credits."},
      {TelegramTermsPending{}, "Accept the updated Telegram terms first — Drav's replies go to your chat during a handoff."},
      {PhoneNotLinked{}, "Link your phone first — that is where you steer Drav in the cloud from."},
      {TooManyRuns{}, reason("this account has too many runs open — finish or forget some first")},
      {Other{"deadline_secs must be positive"}, reason("deadline_secs must be positive")},
      {BookingStatus{404, "nope"}, unavailable},
      {BookingStatus{501, "nope"}, unavailable},
      {BookingStatus{500, "boom"}, reason("the server said 500: boom")},
      {BookingUnreachable{"connection refused"}, reason("Drav couldn't be reached: connection refused")},
      {GitHubAppMissing{"acme/tool"}, "Drav in the cloud can't reach acme/tool — the Drav GitHub App isn't installed "
                                      "on it" + tail},
      {NotAvailable{}, unavailable},
      {AlreadyStarted{}, "This conversation had already been started in the cloud. Nothing new was handed off — check "
                         "your phone."},
      {TimedOut{}, reason("the time ran out before it started")},
      {LaunchStatus{404, "gone"}, reason("the server said 404: gone")},
      {LaunchStatus{501, ""}, reason("the server said 501: ")},
      {LaunchUnreachable{"reset"}, reason("Drav couldn't be reached: reset")},
  };
  // Sized from the variant and marked by alternative index, so several rows of one kind count
  // once.
  std::vector<bool> seen(std::variant_size_v<HandoffError>);
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(handoff_error_text(error), text);
    seen[error.index()] = true;
  }
  // The 23 rows cover 20 kinds, since BookingStatus has three rows and LaunchStatus two. A row for
  // a new kind raises this number.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 20);
}

TEST(HandoffDialog, StepsThenTheLastWordEndTheRun) {
  test::TempHome home;
  // The notice shows local time. In UTC 1,800,000,000 falls on 08:00, and tzset makes the C
  // library take up the changed variable.
  home.set_env("TZ", "UTC");
  tzset();
  HandoffDialog d = form(github_check());
  auto [tx, rx] = core::unbounded_channel<HandoffMessage>();
  // The dialog owns the receiving end through its state, so leaving Running also drops the
  // channel.
  d.state = handoff_state::Running{std::move(rx), 0};
  // Polled after each message, so every step from 0 to 3 is seen on its own; progress changes only
  // the step and gives no notice.
  for (std::uint8_t s = 0; s < 4; ++s) {
    ASSERT_TRUE(tx.send(handoff_message::Progress{s}));
    const HandoffPoll p = poll_handoff_dialog(d);
    EXPECT_FALSE(p.notice);
    ASSERT_TRUE(handoff_running(d));
    EXPECT_EQ(std::get<handoff_state::Running>(d.state).step, s);
  }
  const Handoff first{"job-1", 1'800'000'000, "main", "acme/tool", 5, 9};
  ASSERT_TRUE(tx.send(handoff_message::Done{first}));
  // Queued before the poll, to show that reading stops at the first final message even when
  // another is waiting.
  ASSERT_TRUE(tx.send(handoff_message::Done{Handoff{"job-2", 1, {}, {}, 0, 0}}));
  const HandoffPoll p = poll_handoff_dialog(d);
  EXPECT_EQ(p.notice, "Drav in the cloud has this conversation until 08:00.");
  // The notice and the record are handed over by this one poll; the later poll returns neither, so
  // a caller acts on the result once.
  EXPECT_EQ(p.done, first);
  ASSERT_TRUE(std::holds_alternative<handoff_state::Done>(d.state));
  EXPECT_EQ(std::get<handoff_state::Done>(d.state).record, first);
  // The receiver went with the running state: what follows is never read.
  const HandoffPoll again = poll_handoff_dialog(d);
  EXPECT_FALSE(again.notice);
  EXPECT_FALSE(again.done);
  tzset();
}

TEST(HandoffDialog, AFailureAndASilentCloseBothFail) {
  struct Case {
    std::optional<HandoffError> last;  // none: the worker closes without a word
    std::string notice;
  };
  const Case cases[] = {
      {PhoneNotLinked{}, "Link your phone first — that is where you steer Drav in the cloud from."},
      {std::nullopt, "Drav in the cloud could not start (the hand-off stopped unexpectedly). Nothing was handed off and "
                     "nothing was billed."},
  };
  for (const Case& c : cases) {
    HandoffDialog d = form(RepoCheck{});
    {
      // tx dies at the end of this block, which closes the channel, while rx lives on inside the
      // dialog. The poll below therefore meets a closed channel that still holds its queued
      // messages.
      auto [tx, rx] = core::unbounded_channel<HandoffMessage>();
      d.state = handoff_state::Running{std::move(rx), 0};
      ASSERT_TRUE(tx.send(handoff_message::Progress{1}));
      if (c.last) {
        // With a last word, its error must win over the closing that follows it.
        ASSERT_TRUE(tx.send(handoff_message::Failed{*c.last}));
      }
    }
    // One poll goes through the queued step and on to the end of the run, be it the Failed message
    // or the bare close.
    const HandoffPoll p = poll_handoff_dialog(d);
    EXPECT_EQ(p.notice, c.notice);
    EXPECT_FALSE(p.done);
    ASSERT_TRUE(std::holds_alternative<handoff_state::Failed>(d.state)) << c.notice;
    // The state keeps an error that yields the same text as the notice, also for the silent close,
    // where the poll has to supply the error itself.
    EXPECT_EQ(handoff_error_text(std::get<handoff_state::Failed>(d.state).error), c.notice);
  }
}

TEST(HandoffDialog, TheRequestNamesTheRepositoryOnlyWithItsBranch) {
  HandoffDialog d = form(github_check(2, 1));
  HandoffRequest r = build_handoff_request(d, 5400);
  // The 2 uncommitted changes and 1 unpushed commit do not enter the request; they only matter for
  // the warnings in the form.
  EXPECT_EQ(r, (HandoffRequest{"acme/tool", "main", fs::path("/work/tool"), "c-9", "/work/tool", "m-1", 5400}));
  RepoCheck no_branch = github_check();
  // Without a branch the repository and its root are left out as well, so the three fields are
  // either all present or all absent. The working folder is still sent.
  no_branch.branch.reset();
  d.repo_check = no_branch;
  r = build_handoff_request(d, 1800);
  EXPECT_EQ(r, (HandoffRequest{std::nullopt, std::nullopt, std::nullopt, "c-9", "/work/tool", "m-1", 1800}));
}

TEST(HandoffDialog, OpeningChecksTheFolderOnAWorker) {
  test::TempDir dir;
  HandoffDialog d = open_handoff_dialog({7, dir / "conv-42.json", dir.path(), "t", "m", 30});
  // The id is the file name without its extension: conv-42.json gives conv-42.
  EXPECT_EQ(d.conversation_id, "conv-42");
  EXPECT_EQ(d.duration_choice, 1);
  EXPECT_TRUE(d.just_opened);
  EXPECT_TRUE(d.until_text.empty());
  EXPECT_TRUE(std::holds_alternative<handoff_state::Form>(d.state));
  // A limit on the wait, so a worker that never answers fails the test instead of hanging it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polling takes the worker's answer and then drops the receiver, which is what ends this loop
  // early.
  while (d.repo_receiver && std::chrono::steady_clock::now() < until) {
    (void)poll_handoff_dialog(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Outside a repository the check finds nothing.
  ASSERT_TRUE(d.repo_check);
  // The check is present but empty, so the form can leave its waiting state.
  EXPECT_EQ(*d.repo_check, RepoCheck{});
  EXPECT_FALSE(d.repo_receiver);
}

// The window's contents inside a host window, every frame of the harness.
struct FormRun {
  test::UiHarness ui;
  // Declared after the harness and so destroyed before it: the text hook is put back while the
  // toolkit still exists.
  DrawnTexts drawn;
  std::vector<HandoffAction> actions;
  // Runs n frames and keeps the texts of the last one only, so a check never sees leftovers of an
  // earlier frame. Actions pile up across frames and calls, which lets a test prove that a click
  // fired exactly once.
  void frames(HandoffDialog& d, int n) {
    drawn.clear();
    ui.run(n, [&] {
      drawn.clear();
      HandoffAction a;
      handoff_window(d, a);
      if (a.kind != HandoffActionKind::None) actions.push_back(std::move(a));
    });
  }
  // Aims at the centre of a rectangle taken from the last drawn frame, so a frame must have run
  // before; the effect is looked for in the frames run after it.
  void click(ui::Rect r) { ui.click(r.center().x, r.center().y); }
};

TEST(HandoffDialog, TheFormWaitsForTheFolderCheck) {
  test::TempHome home;
  // Stands in for a user's confirmation with a duration in seconds. The spaces and the plus sign
  // show that the value is read leniently.
  home.set_env("DRAV_TEST_HANDOFF_CONFIRM", " +5400 ");
  FormRun run;
  HandoffDialog d = form();
  run.frames(d, 2);
  EXPECT_TRUE(run.drawn.has("Checking this folder\u2026"));
  EXPECT_TRUE(run.drawn.has("Hand off for 2 hours"));
  EXPECT_FALSE(handoff_buttons_drawn().primary_enabled);
  // A deadline of zero asks for the next frame at once, so the answer is picked up without waiting
  // for input.
  EXPECT_EQ(run.ui.repaint_deadline(), std::chrono::milliseconds(0));
  run.click(handoff_buttons_drawn().primary);
  run.frames(d, 4);
  // Neither the click nor the unattended hook starts anything before the check is in.
  EXPECT_TRUE(run.actions.empty());
  // The answer is put in directly, as no worker runs in this test.
  d.repo_check = github_check(2, 3);
  run.frames(d, 1);
  ASSERT_EQ(run.actions.size(), 1u);
  EXPECT_EQ(run.actions[0].kind, HandoffActionKind::Start);
  // The duration comes from the variable, not from the 2 hours selected in the form, which would
  // be 7200.
  EXPECT_EQ(run.actions[0].request.duration_secs, 5400u);
  EXPECT_EQ(run.actions[0].request.repo, "acme/tool");
  EXPECT_TRUE(run.drawn.texts.size() < 4u);  // the form itself is not drawn
}

TEST(HandoffDialog, TheFolderBlockAndItsWarnings) {
  FormRun run;
  HandoffDialog d = form(github_check(2, 3));
  run.frames(d, 2);
  EXPECT_TRUE(run.drawn.has("Works on a fresh clone of acme/tool @ main. Uncommitted changes on this computer stay here."));
  EXPECT_TRUE(run.drawn.has("\u26a0 2 uncommitted changes on this computer won't be in the cloud. Commit and push first "
                            "if they matter."));
  EXPECT_TRUE(run.drawn.has("\u26a0 3 commits here aren't pushed yet \u2014 Drav in the cloud starts from what's on "
                            "GitHub."));
  EXPECT_TRUE(handoff_buttons_drawn().primary_enabled);
  EXPECT_FALSE(run.drawn.has_part("No GitHub repo here"));
  // Keeps the same counts of 2 and 3, so the missing warnings can only come from the missing
  // GitHub repository: the cloud then starts empty, and unpushed work makes no difference.
  RepoCheck other = github_check(2, 3);
  other.github_repo.reset();  // a remote that is not on GitHub
  d.repo_check = other;
  run.frames(d, 1);
  EXPECT_TRUE(run.drawn.has(
      "No GitHub repo here \u2014 Drav in the cloud starts in an empty folder. Files on this computer stay here."));
  EXPECT_FALSE(run.drawn.has_part("\u26a0"));
  EXPECT_TRUE(run.drawn.has("Drav's replies and questions will go to your Telegram chat. Telegram can read them."));
}

TEST(HandoffDialog, TheDurationRowCostAndButton) {
  FormRun run;
  HandoffDialog d = form(RepoCheck{});
  // At 7 credits an hour, 30 minutes cost 3.5, which the text gives as "Up to 4".
  d.cloud_rate = 7;
  // Choice 0 is the 30-minute entry, sent as 1800 seconds in the request below.
  d.duration_choice = 0;
  run.frames(d, 2);
  EXPECT_TRUE(run.drawn.has(
      "7 credits per hour of cloud time, billed by the minute, plus the usual model credits. Up to 4 for 30 minutes."));
  EXPECT_TRUE(run.drawn.has("Up to 8 hours."));
  EXPECT_TRUE(run.drawn.has("Hand off for 30 minutes"));
  run.click(handoff_buttons_drawn().primary);
  run.frames(d, 4);
  ASSERT_EQ(run.actions.size(), 1u);
  EXPECT_EQ(run.actions[0].kind, HandoffActionKind::Start);
  EXPECT_EQ(run.actions[0].request,
            (HandoffRequest{std::nullopt, std::nullopt, std::nullopt, "c-9", "/work/tool", "m-1", 1800}));
  // Clicking into the time field picks "Until"; an empty time disables the button.
  run.actions.clear();
  // The field lies beside the choices, so clicking it has to select its own entry too; otherwise a
  // typed time would have no effect.
  run.click(handoff_buttons_drawn().until_field);
  run.frames(d, 4);
  EXPECT_EQ(d.duration_choice, 2);
  EXPECT_TRUE(run.drawn.has("Give a time as HH:MM."));
  // Without a valid time there is no length to name or to price, so the label gets shorter and the
  // cost line goes away.
  EXPECT_TRUE(run.drawn.has("Hand off"));
  EXPECT_FALSE(run.drawn.has_part("credits per hour"));
  EXPECT_FALSE(handoff_buttons_drawn().primary_enabled);
  // Not now closes.
  run.click(handoff_buttons_drawn().secondary);
  run.frames(d, 4);
  ASSERT_EQ(run.actions.size(), 1u);
  EXPECT_EQ(run.actions[0].kind, HandoffActionKind::Close);
}

TEST(HandoffDialog, TheStepsShowTheRepositoryCheckOnlyForGitHub) {
  FormRun run;
  for (bool github : {true, false}) {
    HandoffDialog d = form(github ? github_check() : RepoCheck{});
    auto [tx, rx] = core::unbounded_channel<HandoffMessage>();
    // At step 1 the row before it has a tick, the row itself the turning arrow, and the rows after
    // it a dot.
    d.state = handoff_state::Running{std::move(rx), 1};
    run.frames(d, 1);
    std::vector<std::string> want = {"\u2713", "Sending the conversation", "\u27f3", "Booking the time"};
    // Without a GitHub repository this row is missing altogether, not shown as skipped.
    if (github) want.insert(want.end(), {"\u00b7", "Checking the repository"});
    want.insert(want.end(), {"\u00b7", "Starting Drav in the cloud", "This takes a few seconds. Don't close Drav yet."});
    const auto& t = run.drawn.texts;
    // Starts at the first tick, past whatever is drawn above the steps. The comparison then runs
    // to the end, so a button label drawn below would fail it.
    const auto from = std::find(t.begin(), t.end(), "\u2713");
    ASSERT_NE(from, t.end());
    EXPECT_EQ(std::vector<std::string>(from, t.end()), want);
    EXPECT_EQ(run.ui.repaint_deadline(), std::chrono::milliseconds(0));
    // A button that was not drawn reports an empty rectangle, so a width of zero proves its
    // absence.
    EXPECT_EQ(handoff_buttons_drawn().secondary.width(), 0.0f);  // no buttons while it runs
  }
}

TEST(HandoffDialog, TheOutcomeButtons) {
  struct Case {
    HandoffError error;
    std::optional<std::string> primary;  // the label, none: Close alone
    HandoffActionKind kind;
    std::string url;
  };
  const Case cases[] = {
      {TelegramTermsPending{}, "Open Telegram settings", HandoffActionKind::OpenTelegramSettings, ""},
      {PhoneNotLinked{}, "Open Telegram settings", HandoffActionKind::OpenTelegramSettings, ""},
      {GitHubAppMissing{"acme/tool"}, "Install the Drav app on GitHub", HandoffActionKind::OpenUrl, kGitHubAppInstallUrl},
      {SyncOff{}, std::nullopt, HandoffActionKind::Close, ""},
  };
  for (const Case& c : cases) {
    // A new run for each case, so the actions start empty and the count of one below refers to
    // this click alone.
    FormRun run;
    HandoffDialog d = form(RepoCheck{});
    d.state = handoff_state::Failed{c.error};
    run.frames(d, 2);
    EXPECT_TRUE(run.drawn.has(handoff_error_text(c.error)));
    EXPECT_TRUE(run.drawn.has("Close"));
    // Copied before clicking, as later frames may report other rectangles.
    const HandoffButtons b = handoff_buttons_drawn();
    if (c.primary) {
      EXPECT_TRUE(run.drawn.has(*c.primary));
      run.click(b.primary);
    } else {
      EXPECT_EQ(b.primary.width(), 0.0f);
      // An error with no remedy to offer has no primary button, and the only way on is Close.
      run.click(b.secondary);
    }
    run.frames(d, 4);
    ASSERT_EQ(run.actions.size(), 1u) << handoff_error_text(c.error);
    EXPECT_EQ(run.actions[0].kind, c.kind);
    EXPECT_EQ(run.actions[0].url, c.url);
  }
  FormRun run;
  HandoffDialog d = form(RepoCheck{});
  // Neither branch nor repository is set, so the outcome must read properly for a conversation
  // that started in an empty folder.
  d.state = handoff_state::Done{Handoff{"job-1", 1'800'000'000, {}, {}, 0, 0}};
  run.frames(d, 2);
  EXPECT_TRUE(run.drawn.has("Drav in the cloud has this conversation until " + local_hhmm(1'800'000'000) +
                            ". Message it from Telegram; send stop to end it."));
  EXPECT_TRUE(run.drawn.has("Continue on your phone"));
  EXPECT_TRUE(run.drawn.has("Refactor the parser"));
  // After success the primary button only closes; it must not start a second hand-off.
  run.click(handoff_buttons_drawn().primary);
  run.frames(d, 4);
  ASSERT_EQ(run.actions.size(), 1u);
  EXPECT_EQ(run.actions[0].kind, HandoffActionKind::Close);
}

TEST(HandoffDialog, TheTitleIsCutToSeventyCharacters) {
  FormRun run;
  HandoffDialog d = form(RepoCheck{});
  // 72 characters, and the cut at 70 keeps one of the three accented letters. Cutting at 70 bytes
  // would split that letter, since it takes two bytes in UTF-8.
  d.title = std::string(69, 'a') + "\u00e9\u00e9\u00e9";
  run.frames(d, 1);
  // The whole drawn string must match, so no ellipsis may follow the cut.
  EXPECT_TRUE(run.drawn.has(std::string(69, 'a') + "\u00e9"));
}

TEST(HandoffDialog, TheVeilAndEscapeCloseUnlessItRuns) {
  test::UiHarness ui;
  auto frame = [&](HandoffDialog& d, bool escape) {
    HandoffAction a;
    // Draws the complete window with its veil, without the host window that FormRun uses, because
    // clicks outside the dialog matter here.
    ui.run_bare(1, [&] { a = show_handoff_window(d, escape); });
    return a.kind;
  };
  auto veil_click = [&](HandoffDialog& d) {
    // A point near the corner of the screen, over the veil and outside the dialog.
    ui.click(5, 5);
    HandoffActionKind k = HandoffActionKind::None;
    // The click takes several frames to play out, so the action is kept from whichever frame
    // reports it.
    ui.run_bare(4, [&] {
      HandoffAction a = show_handoff_window(d, false);
      if (a.kind != HandoffActionKind::None) k = a.kind;
    });
    return k;
  };
  HandoffDialog d = form(RepoCheck{});
  // The frame in which it opened only clears the flag.
  ui.mouse_button(0, true);
  // The button is still down from the click that opened the dialog; taken as a veil click, it
  // would close the window straight away.
  EXPECT_EQ(frame(d, false), HandoffActionKind::None);
  ui.mouse_button(0, false);
  ui.run_bare(1, [&] { (void)show_handoff_window(d, false); });
  EXPECT_FALSE(d.just_opened);
  EXPECT_EQ(veil_click(d), HandoffActionKind::Close);
  EXPECT_EQ(frame(d, true), HandoffActionKind::Close);
  auto [tx, rx] = core::unbounded_channel<HandoffMessage>();
  // tx stays in scope to the end of the test, so the channel is open and the run counts as still
  // going. Closing now would lose its outcome, so neither Escape nor the veil may do it.
  d.state = handoff_state::Running{std::move(rx), 0};
  EXPECT_EQ(frame(d, true), HandoffActionKind::None);
  EXPECT_EQ(veil_click(d), HandoffActionKind::None);
  // Replacing the state ends the run, and closing is allowed again: checked with Escape after a
  // failure and with the veil after success.
  d.state = handoff_state::Failed{SyncOff{}};
  EXPECT_EQ(frame(d, true), HandoffActionKind::Close);
  d.state = handoff_state::Done{Handoff{}};
  EXPECT_EQ(veil_click(d), HandoffActionKind::Close);
}

}  // namespace
}  // namespace drav::app
