// Text into panes: where paths and prompts land, how they are quoted, and what a real
// program reading a pty receives.
#include "support/file_bytes.h"
#include "app/services/text_into_panes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "agent/agent_session.h"
#include "agent/session/prompt_run.h"
#include "agent/ui/agent_pane.h"
#include "app/services/attachments.h"
#include "app/window/frame_steps.h"
#include "drav/shell/pty_session.h"
#include "drav/shell/grid.h"
#include "drav/shell/terminal.h"
#include "pane/pane_fixture.h"
#include "support/hex_text.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;
using pane::Pane;

std::string hex(std::string_view s) { return test::hex_text(s); }

// A pane holding a conversation, so text sent to it is expected in the agent's input_text and not
// in the pane's prompt_text.
Pane agent_pane() {
  Pane p;
  p.agent = agent::AgentSession::make("/", std::nullopt, 0);
  return p;
}

// Names made of plain ASCII letters, digits and a few harmless marks pass unchanged; anything else
// is wrapped in single quotes, where the shell expands nothing. A single quote cannot stand inside
// such a string, so it closes the string, adds an escaped quote and opens a new one: it's becomes
// 'it'\''s'. A leading tilde and non-ASCII letters are quoted as well.
TEST(TextIntoPanes, ShellQuotingTable) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"/work/a.txt", "/work/a.txt"},
      {"A-z_0.9%+,:=@/x", "A-z_0.9%+,:=@/x"},
      {"a b.txt", "'a b.txt'"},
      {"it's", "'it'\\''s'"},
      {"$HOME", "'$HOME'"},
      {"`id`", "'`id`'"},
      {"$(touch x)", "'$(touch x)'"},
      {"C:\\work\\a.txt", "'C:\\work\\a.txt'"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"~/x", "'~/x'"},
      {"*.txt", "'*.txt'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_path_for_shell(c.path), c.want) << c.path;
}

// The span is a start and an exclusive end. In "fix {file} now" the brace opens at 4 and closes at
// 9, giving 4 to 10. Doubled braces belong to the span, and an opening brace without its matching
// close gives no span.
TEST(TextIntoPanes, FirstPlaceholder) {
  using R = std::optional<std::pair<std::size_t, std::size_t>>;
  struct Case {
    const char* text;
    // In the accented row the letter takes two bytes but counts once, so the span is 2 to 5;
    // counting bytes would give 3 to 6 and select the wrong text.
    R want;
  } cases[] = {
      {"fix {file} now", R{{4, 10}}},
      {"see {{name}}", R{{4, 12}}},
      {"a { b", std::nullopt},
      {"a {{ b }", std::nullopt},
      {"plain", std::nullopt},
      {"{a} {b}", R{{0, 3}}},
      {"\xc3\xa9 {x}", R{{2, 5}}},  // characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(agent::first_placeholder_span(c.text), c.want) << c.text;
}

// One call, several destinations: a terminal pane gets the path shell-quoted on its prompt line, a
// conversation gets it raw in its input, and a pane whose conversation is on the phone takes
// nothing. A destination that accepts the path also asks for focus, and the pane shows a hint with
// the file's name.
TEST(TextIntoPanes, PathsGoWhereThePaneTakesThem) {
  Pane term;
  term.prompt_text = "cat";
  add_path_to_pane(term, "/w/a b.txt");
  // A space separates the path from text already there; the empty pane below shows that no leading
  // space is added when there is none.
  EXPECT_EQ(term.prompt_text, "cat '/w/a b.txt'");
  EXPECT_TRUE(term.focus_prompt_request);
  ASSERT_TRUE(term.drop_hint);
  EXPECT_EQ(term.drop_hint->first, "a b.txt");

  Pane empty;
  add_path_to_pane(empty, "/w/a.txt");
  EXPECT_EQ(empty.prompt_text, "/w/a.txt");
  add_path_to_pane(empty, "/");
  // The root path has no file name to show, so the hint falls back to a dot.
  EXPECT_EQ(empty.drop_hint->first, ".");

  Pane composer = agent_pane();
  composer.agent->input_text = "look at";
  add_path_to_pane(composer, "/w/a b.txt");
  EXPECT_EQ(composer.agent->input_text, "look at /w/a b.txt");  // raw for the agent
  EXPECT_TRUE(composer.agent->focus_input);

  Pane phone = agent_pane();
  // Both the path and the pasted prompt are refused, leaving the input empty, and the refusal is
  // told by a toast instead of a drop hint.
  phone.agent->on_phone = true;
  add_path_to_pane(phone, "/w/a.txt");
  paste_into_pane(phone, "x {y}");
  EXPECT_EQ(phone.agent->input_text, "");
  ASSERT_TRUE(phone.toast);
  EXPECT_EQ(phone.toast->text, kPhoneRefusal);
  EXPECT_FALSE(phone.drop_hint);

  Pane ctl;
  ctl.prompt_text = "ls";
  // A newline on a prompt line could end one command and begin another. The path is therefore
  // refused whole, not trimmed or quoted, and the prompt keeps its old text. DEL (0x7f) counts as
  // a control byte too.
  add_path_to_pane(ctl, "/w/a\nrm -rf x");
  EXPECT_EQ(ctl.prompt_text, "ls");
  ASSERT_TRUE(ctl.toast);
  EXPECT_EQ(ctl.toast->text, kControlBytesRefusal);
  add_path_to_pane(ctl, "/w/\x7f");
  EXPECT_EQ(ctl.prompt_text, "ls");
}

// While the compose box of an interactive program is open, text goes into compose_text and not to
// the program. A path is appended with shell quoting and a tab in it is refused, whereas a pasted
// prompt replaces what was there.
TEST(TextIntoPanes, AProgramsOwnLineEditorTakesPathsAndPrompts) {
  Pane p;
  p.interactive.emplace("codex");
  p.interactive->compose_open = true;
  p.interactive->compose_text = "look at";
  add_path_to_pane(p, "/w/a b.txt");
  EXPECT_EQ(p.interactive->compose_text, "look at '/w/a b.txt'");
  EXPECT_TRUE(p.interactive->compose_focus_pending);
  ASSERT_TRUE(p.drop_hint);
  EXPECT_EQ(p.drop_hint->first, "a b.txt");
  add_path_to_pane(p, "/w/x\ty");
  EXPECT_EQ(p.interactive->compose_text, "look at '/w/a b.txt'");
  EXPECT_EQ(p.toast->text, kControlBytesRefusal);
  paste_into_pane(p, "fix {file}");
  EXPECT_EQ(p.interactive->compose_text, "fix {file}");
}

// Pasting replaces the prompt and leaves the placeholder's span in pending_cursor, so that typing
// can overwrite it.
TEST(TextIntoPanes, PastedPromptSelectsItsFirstPlaceholder) {
  Pane term;
  term.prompt_text = "old";
  paste_into_pane(term, "fix {file} now");
  EXPECT_EQ(term.prompt_text, "fix {file} now");
  EXPECT_EQ(term.pending_cursor, (std::pair<std::size_t, std::size_t>{4, 10}));
  // Text without a placeholder must clear the span left by the previous paste, or 4 to 10 would be
  // applied to a text of five characters.
  paste_into_pane(term, "a { b");
  EXPECT_FALSE(term.pending_cursor);

  Pane composer = agent_pane();
  paste_into_pane(composer, "see {{name}}");
  EXPECT_EQ(composer.agent->input_text, "see {{name}}");
  EXPECT_EQ(composer.agent->composer.pending_cursor, (std::pair<std::size_t, std::size_t>{4, 12}));
  EXPECT_TRUE(composer.agent->focus_input);
}

// Loading merges by name: A gets its new value in place, Z stays because the set does not mention
// it, and B is appended. The notice counts the variables in the loaded set, here 2, not the 3 the
// pane ends up with.
TEST(TextIntoPanes, EnvironmentSets) {
  Pane p;
  p.exported_vars = {{"A", "0"}, {"Z", "9"}};
  load_env_into_pane(p, {{"A", "1"}, {"B", "2"}});
  EXPECT_EQ(p.exported_vars, (std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"Z", "9"}, {"B", "2"}}));
  EXPECT_EQ(p.toast->text, "2 variables loaded into session");
  EXPECT_EQ(env_loaded_notice(1), "1 variable loaded into session");
  EXPECT_EQ(env_loaded_notice(0), "0 variables loaded into session");
}

// The wording depends on whether the target is a conversation and on singular or plural. With the
// settings view covering the panes there is no subtitle, as the drop would attach to nothing.
TEST(TextIntoPanes, DropOverlayWords) {
  EXPECT_EQ(drop_overlay_text(CoveringView::None, false, 3),
            (DropOverlayText{"Drop 3 files here", "The paths will be added to the prompt"}));
  EXPECT_EQ(drop_overlay_text(CoveringView::None, false, 1),
            (DropOverlayText{"Drop the file here", "The path will be added to the prompt"}));
  EXPECT_EQ(drop_overlay_text(CoveringView::None, true, 1),
            (DropOverlayText{"Add anything", "Drop a file here to attach it to the conversation"}));
  EXPECT_EQ(drop_overlay_text(CoveringView::None, true, 2),
            (DropOverlayText{"Add anything", "Drop 2 files here to attach them to the conversation"}));
  EXPECT_EQ(drop_overlay_text(CoveringView::Settings, true, 2).subtitle, "");
}

// Runs the frame's drop step for these paths.
void drop(App& app, const std::vector<std::string>& paths) {
  FrameInput input;
  input.on_drop(paths);
  FrameEnv env{input};
  env.draw = false;
  dropped_files_step(app, env);
}

// Polls the conversation's attachment read as its pane does each frame, until it is in.
void settle(agent::AgentSession& s) {
  // The deadline keeps a stuck read from hanging the run; the assertions after each call then fail
  // on the missing attachments.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (s.attach_job && std::chrono::steady_clock::now() < until) {
    agent::poll_attachment_job(s);
    std::this_thread::yield();
  }
}

// One drop is split by file type: the image and the PDF are read in the background and become
// attachments, while the text file's path goes to the input. The upper-case .PNG extension checks
// that the type is recognised regardless of case.
TEST(TextIntoPanes, DroppedFilesAttachToAConversationAndTheRestGoToTheComposer) {
  test::TempDir dir;
  ASSERT_EQ(std::system(("convert -size 4x3 xc:red PNG32:'" + (dir / "shot.PNG").string() + "'").c_str()), 0);
  std::ofstream(dir / "paper.pdf") << "%PDF-1.4\n%%EOF\n";
  App app = App::make();
  Pane& pane = *active_pane(app);
  pane.agent = agent::AgentSession::make("/", std::nullopt, pane.id);
  drop(app, {(dir / "shot.PNG").string(), (dir / "notes.txt").string(), (dir / "paper.pdf").string()});
  // Checked before settle, because the path must be in the input as soon as the drop step returns,
  // without waiting for the attachment job.
  EXPECT_EQ(pane.agent->input_text, (dir / "notes.txt").string());
  settle(*pane.agent);
  // Attachments keep the order of the drop, with notes.txt left out: the image first, then the
  // PDF.
  ASSERT_EQ(pane.agent->attachments.size(), 2u);
  EXPECT_EQ(pane.agent->attachments[0].name, "shot.PNG");
  EXPECT_EQ(pane.agent->attachments[0].media_type, "image/png");
  EXPECT_TRUE(pane.agent->attachments[0].data_b64.starts_with("iVBORw0KGgo"));  // a PNG's signature
  EXPECT_FALSE(pane.agent->attachments[0].thumb_b64.empty());
  EXPECT_EQ(pane.agent->attachments[1].media_type, "application/pdf");
  EXPECT_EQ(pane.agent->attachments[1].data_b64, "JVBERi0xLjQKJSVFT0YK");

  // A missing image is named in the status line; the others still attach.
  drop(app, {(dir / "gone.png").string(), (dir / "shot.PNG").string()});
  settle(*pane.agent);
  // Two attachments were there already and shot.PNG is added once more, so a repeated file is not
  // dropped as a duplicate; gone.png adds none.
  EXPECT_EQ(pane.agent->attachments.size(), 3u);
  ASSERT_TRUE(pane.agent->composer_notice);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // while leaving the system's error text free to vary.
  EXPECT_EQ(pane.agent->composer_notice->text.rfind("gone.png: ", 0), 0u) << pane.agent->composer_notice->text;
  EXPECT_EQ(pane.agent->composer_notice->kind, 0);
}

// A PDF attaches only for a model that reads documents; for the others its path goes to the prompt.
TEST(TextIntoPanes, DroppedPdfFollowsTheModel) {
  test::TempDir dir;
  std::ofstream(dir / "paper.pdf") << "%PDF-1.4\n%%EOF\n";
  App app = App::make();
  Pane& pane = *active_pane(app);
  pane.agent = agent::AgentSession::make("/", std::nullopt, pane.id);
  pane.agent->model = "o3-mini";
  drop(app, {(dir / "paper.pdf").string()});
  EXPECT_EQ(pane.agent->input_text, (dir / "paper.pdf").string());
  // With no job started, the path in the prompt is the only result of the drop.
  EXPECT_FALSE(pane.agent->attach_job);
  // Emptied so that the next check can tell that the second drop put no path there.
  pane.agent->input_text.clear();
  pane.agent->model = "gemini-2.5-pro";
  drop(app, {(dir / "paper.pdf").string()});
  EXPECT_EQ(pane.agent->input_text, "");
  settle(*pane.agent);
  ASSERT_EQ(pane.agent->attachments.size(), 1u);
  EXPECT_EQ(pane.agent->attachments[0].media_type, "application/pdf");
}

// Without a conversation in view, even an image goes to the prompt as a path. Each row prepares
// the app, drops the same two files and expects either the joined prompt line or a notice, never
// both. A covering view refuses the drop and names what to close.
TEST(TextIntoPanes, DroppedFilesOnOtherPanesAndCoveredWindows) {
  struct Case {
    const char* name;
    std::function<void(App&)> setup;
    std::string prompt;                 // the terminal pane's prompt afterwards
    std::optional<std::string> notice;  // the window notice
  } cases[] = {
      {"terminal", [](App&) {}, "/w/a.png '/w/b c.txt'", std::nullopt},
      {"agent showing its terminal",
       [](App& a) {
         active_pane(a)->agent = agent::AgentSession::make("/", std::nullopt, 0);
         active_pane(a)->agent->shows_terminal = true;
       },
       "/w/a.png '/w/b c.txt'", std::nullopt},
      // No settings page is drawn over the panes yet: the drop reaches the pane.
      {"settings flag", [](App& a) { a.window.settings_page = 1; }, "/w/a.png '/w/b c.txt'", std::nullopt},
      {"runs", [](App& a) { a.window.runs_dashboard_open = true; }, "", "Close Runs to attach a file"},
      {"review", [](App& a) { a.code_review = review::ReviewPanel::make("/", false); }, "", "Close Code Review to attach a file"},
      {"no pane", [](App& a) { a.tabs[0].focused = 42; }, "",
       "Nothing to attach that to \u2014 no terminal pane is open"},
  };
  for (const Case& c : cases) {
    App app = App::make();
    c.setup(app);
    drop(app, {"/w/a.png", "/w/b c.txt"});
    // The leaf is read through the tab's root and not through the focus, because the last row sets
    // the focus to an id that belongs to no pane.
    EXPECT_EQ(app.tabs[0].root.leaf()->prompt_text, c.prompt) << c.name;
    EXPECT_EQ(app.window_notice.text(), c.notice) << c.name;
    if (const auto& agent = app.tabs[0].root.leaf()->agent) {
      EXPECT_FALSE(agent->attach_job) << c.name;
    }
  }
}

// The dropped name lands quoted on the prompt line; a real shell lists it and runs nothing.
TEST(TextIntoPanes, DroppedHostileNameStaysOneWordInBash) {
  test::TempDir dir;
  const std::string name = "a b $(touch pwned).txt";
  std::ofstream(dir / name) << "x";
  Pane p;
  p.prompt_text = "ls -l";
  add_path_to_pane(p, (dir / name).string());
  // The line travels in an environment variable so that the outer shell does not parse it. That
  // shell expands the variable inside double quotes without scanning the result again, and bash
  // then parses it exactly once, as it would a typed line.
  ASSERT_EQ(::setenv("DRAV_PROMPT_LINE", (p.prompt_text + " > '" + (dir / "out").string() + "'").c_str(), 1), 0);
  // Running inside the temporary folder makes a stray touch create its file where the last check
  // looks for it.
  EXPECT_EQ(std::system(("cd '" + dir.path().string() + "' && /bin/bash -c \"$DRAV_PROMPT_LINE\"").c_str()), 0);
  ::unsetenv("DRAV_PROMPT_LINE");
  EXPECT_NE(drav::test::slurp(dir / "out").find(name), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

// Runs a Python peer on a real pty. The peer writes the bytes it receives as hex into a dump file
// under the temporary home, so a test compares exact input instead of what the screen shows.
class TextIntoPanesPty : public test::TempHomeTest {
 protected:
  // Starts the hex-dumping peer in a pane and waits until its terminal shows it is ready.
  Pane start_peer(bool bracketed) {
    Pane p;
    p.cwd = home();
    p.interactive.emplace("python3");
    const std::string script = std::string(DRAV_SOURCE_DIR) + "/tests/app/services/tty_hexdump.py";
    auto s = shell::spawn_session("exec /usr/bin/python3 '" + script + "' '" + dump().string() + "' " +
                                      (bracketed ? "on" : "off"),
                                  home().string(), 80, 24);
    EXPECT_TRUE(s);
    p.interactive->session = std::move(*s);
    // Text sent before the peer has set up its terminal could be handled differently, so the pane
    // is handed out only after this wait.
    wait_for_screen(p, "READY");
    return p;
  }
  // Returns void because FAIL() can only be used in a function without a result.
  void wait_for_screen(Pane& p, const std::string& want) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      {
        // The guard lives in its own block so that the lock is released before the yield and is
        // not held while this loop spins.
        std::lock_guard g(p.interactive->session.terminal->lock);
        if (shell::screen_text(p.interactive->session.terminal->terminal.grid).find(want) != std::string::npos) return;
      }
      std::this_thread::yield();
    }
    FAIL() << "never saw " << want;
  }
  std::string wait_for_dump(const std::string& want) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string got;
    while (std::chrono::steady_clock::now() < until) {
      got = drav::test::slurp(dump());
      // Stops on length, not on equality, so wrong bytes end the wait at once and the caller's
      // comparison shows them. On a timeout the partial dump is returned for the same reason.
      if (got.size() >= want.size()) break;
      std::this_thread::yield();
    }
    return got;
  }
  fs::path dump() const { return home() / "dump.hex"; }
};

// The pasted text carries the marker that ends a bracketed paste. If it went through intact, the
// program would take the rest as typed keys. Only the escape byte is removed, so "[201~" arrives
// as ordinary characters. The outer markers are added just when the program has switched bracketed
// paste on.
TEST_F(TextIntoPanesPty, PasteArrivesBracketedOnlyWhenAskedAndWithoutEscapes) {
  for (bool bracketed : {true, false}) {
    // The second round would otherwise read the first round's dump and stop waiting too early.
    fs::remove(dump());
    Pane p = start_peer(bracketed);
    paste_into_pane(p, "echo hi\x1b[201~rm -rf x");
    const std::string body = "echo hi[201~rm -rf x";
    const std::string want = bracketed ? hex("\x1b[200~" + body + "\x1b[201~") : hex(body);
    EXPECT_EQ(wait_for_dump(want), want) << (bracketed ? "bracketed" : "bare");
    EXPECT_EQ(p.toast->text, kPastedIntoProgram);
  }
}

// The relative name is joined to the pane's cwd, quoted for the shell and followed by a space, so
// whatever is typed next starts a new word. With no compose box open, it goes straight to the
// program.
TEST_F(TextIntoPanesPty, PathToARunningProgramIsJoinedAndQuoted) {
  Pane p = start_peer(false);
  add_path_to_pane(p, "my file.txt");
  const std::string want = hex("'" + (home() / "my file.txt").string() + "' ");
  EXPECT_EQ(wait_for_dump(want), want);
  EXPECT_EQ(p.toast->text, "Sent my file.txt to the agent");
}

// The prompt line with the dropped name, run by bash in the pane's own pty as Enter runs it.
TEST_F(TextIntoPanesPty, DroppedHostileNameRunsAsOneWordInThePanesShell) {
  temp_home_.set_env("SHELL", "/bin/bash");
  const std::string name = "a b $(touch pwned).txt";
  std::ofstream(home() / name) << "x";
  Pane p;
  p.cwd = home();
  p.prompt_text = "ls -l";
  add_path_to_pane(p, (home() / name).string());
  pane::fixture::FakeUi ui;
  const shell::CommandBlock& block = pane::fixture::run_to_end(p, ui, p.prompt_text);
  // Broken quoting would make ls fail on the separate pieces, so the exit code and the listed name
  // together show that the path stayed one argument.
  EXPECT_EQ(block.exit_code, std::optional<std::int32_t>(0)) << block.output;
  EXPECT_NE(block.output.find(name), std::string::npos) << block.output;
  EXPECT_FALSE(fs::exists(home() / "pwned"));
}

}  // namespace
}  // namespace drav::app
