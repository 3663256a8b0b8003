// The interactive view driven through the headless toolkit against real programs in a real
// pseudo terminal: key bytes as a raw `od` receives them, pastes into bash's readline,
// resizes seen by a trap, the compose box, the belt and the SSH melt. Input goes in as the
// window records it: one event list per frame, handed to the toolkit and to the view.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/tabs/tab_ops.h"
#include "app/window/chord_actions.h"
#include "app/window/frame_input.h"
#include "app/window/frame_loop.h"
#include "drav/shell/pty_session.h"
#include "drav/ui/painter.h"
#include "drav/ui/text_editor.h"
#include "pane/interactive/belt.h"
#include "pane/interactive/interactive_view.h"
#include "settings/settings_store.h"
#include "support/app_window.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "support/test_dirs.h"

namespace drav::pane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string fixture_dir() { return std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/interactive"; }

// A session under test together with what its program has printed. The raw stream keeps escape
// sequences and text that has scrolled away; the screen holds only what the emulated terminal
// shows now.
struct Live {
  InteractiveSession inter;
  std::string stream;  // everything the program printed

  // Empties the event queue without waiting. Output is appended in order; events of other kinds
  // are taken off the queue and dropped.
  void drain() {
    while (true) {
      auto ev = inter.session.events.try_recv();
      if (!ev) return;
      if (auto* o = std::get_if<shell::PtyOutput>(&*ev)) stream += o->text;
    }
  }
  std::string screen() {
    // The lock is held for the whole read, so the text comes from one state of the grid and not
    // from the middle of an update.
    std::lock_guard g(inter.session.terminal->lock);
    return shell::screen_text(inter.session.terminal->terminal.grid);
  }
  // Runs f on the grid under the terminal's lock. The auto return type hands back a value, not a
  // reference, so the result can be used after the lock is released. Don't call screen() from
  // within f, as it takes the same lock.
  template <class F>
  auto with_grid(F f) {
    std::lock_guard g(inter.session.terminal->lock);
    return f(inter.session.terminal->terminal.grid);
  }
};

std::unique_ptr<Live> start(const std::string& command, std::optional<SessionKind> kind = std::nullopt,
                            const fs::path& cwd = fs::temp_directory_path(), std::uint16_t cols = 80,
                            std::uint16_t rows = 24) {
  auto live = std::make_unique<Live>();
  auto s = shell::spawn_session(command, cwd.string(), cols, rows);
  // EXPECT and not ASSERT, since GoogleTest's fatal checks can't be used in a function that
  // returns a value. A failed spawn is recorded and gives a null pointer.
  EXPECT_TRUE(s.has_value()) << command;
  if (!s) return nullptr;
  live->inter.session = std::move(*s);
  // A kind given by the test wins. Otherwise it's detected from the command line, and a command
  // that isn't recognised is treated as a plain program.
  live->inter.kind = kind ? *kind : detect_interactive_program(command).value_or(SessionKind::program());
  // The view must start from the size the pseudo terminal was really given, since the tests count
  // a resize as a change of these two fields.
  live->inter.cols = cols;
  live->inter.rows = rows;
  return live;
}

// The two-digit hex words of an `od -tx1` dump that follow `marker` in the output.
std::string dumped_bytes(const std::string& stream, const std::string& marker) {
  auto at = stream.find(marker);
  // A missing marker gives the same empty result as a marker with nothing behind it. Tests that
  // expect an empty dump therefore wait for the program's output first.
  if (at == std::string::npos) return {};
  std::istringstream in(stream.substr(at + marker.size()));
  std::string word, out;
  // Splitting at white space joins the dump's lines, as od breaks them after 16 bytes. Words that
  // aren't two hex digits, such as the rest of a banner line, are skipped.
  while (in >> word) {
    // The casts matter: isxdigit is undefined for negative values, and a plain char from UTF-8
    // output can be negative.
    if (word.size() != 2 || !std::isxdigit((unsigned char)word[0]) || !std::isxdigit((unsigned char)word[1]))
      continue;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// The clipboard behind both the window's paste and the toolkit, counting its reads.
struct CountingClipboard {
  std::string text;
  // Both readers add to this one counter, so a paste that was read by the window and again by the
  // toolkit shows up as 2.
  int reads = 0;
};

// Scripted window input, one step per frame: the step fills the frame's event list the way the
// window's callbacks do, and the list goes on to the toolkit as the window hands it on.
struct WindowInput {
  app::FrameInput frame;
  std::deque<std::function<void(app::FrameInput&)>> steps;
  CountingClipboard clipboard;

  WindowInput() {
    // The reader captures this, as do the steps queued by paste, so the object has to stay where
    // it was built; a copy or a move would leave them pointing at the old one.
    frame.set_clipboard_reader([this] {
      ++clipboard.reads;
      return std::optional<std::string>(clipboard.text);
    });
  }
  // Press in one frame, release in the next (the modifiers already let go, so the toolkit
  // does not keep them held).
  void chord(int glfw_key, int glfw_mods = 0) {
    steps.push_back([=](app::FrameInput& in) { in.on_key(glfw_key, 0, GLFW_PRESS, glfw_mods); });
    steps.push_back([=](app::FrameInput& in) { in.on_key(glfw_key, 0, GLFW_RELEASE, 0); });
  }
  void type_text(const std::string& utf8) {
    steps.push_back([utf8](app::FrameInput& in) { in.push_text(utf8); });
  }
  void paste(const std::string& text) {
    // The clipboard is filled by a queued step of its own, one frame before the chord. Set at
    // once, two pastes queued in a row would both deliver the second text.
    steps.push_back([this, text](app::FrameInput&) { clipboard.text = text; });
    chord(GLFW_KEY_V, GLFW_MOD_CONTROL);
  }
  // Plays at most one step and hands the frame's events to the toolkit, also when no step is left.
  // The step is moved out and popped before it runs, so it may queue further steps without
  // touching the one being executed.
  void next_frame() {
    frame.begin_frame();
    if (!steps.empty()) {
      auto step = std::move(steps.front());
      steps.pop_front();
      step(frame);
    }
    app::deliver_to_imgui(frame);
  }
  // A view into the current frame's list, valid until the next frame begins; the draw call must
  // fetch it anew each time.
  std::span<const InputEvent> events() const { return frame.events(); }
};

class InteractiveViewPty : public test::TempHomeTest {
 protected:
  void SetUp() override {
    // Reset before and after each test, because some of them change the font size or switch the
    // SSH melt off.
    settings::testing::reset_settings_store();
    ui::set_theme_mode(0);
    // The hook runs ahead of the toolkit's new frame, so a key is known to ImGui and is in the
    // event list of the view within the same frame.
    ui.set_before_new_frame([this] { input.next_frame(); });
    // Every clipboard read of the toolkit counts too.
    ImGuiIO& io = ImGui::GetIO();
    io.ClipboardUserData = &input.clipboard;
    // ImGui wants a plain function pointer, so the lambda can't capture anything and reaches the
    // clipboard through the user pointer. The returned text stays valid until the clipboard's
    // string is changed.
    io.GetClipboardTextFn = [](void* user) -> const char* {
      auto* c = static_cast<CountingClipboard*>(user);
      ++c->reads;
      return c->text.c_str();
    };
  }
  void TearDown() override { settings::testing::reset_settings_store(); }

  test::UiHarness ui;
  WindowInput input;
  ui::Rect rect{{0, 0}, {900, 640}};
  VoiceBeltState voice{0, 0.0f, voice_phase::kIdle, true};
  bool focused = true;
  InteractiveOutcome last;
  // The melt request is kept here because an outcome describes one frame only, and the frames that
  // follow the chord in flush() would overwrite it.
  std::optional<MeltRequest> melt;

  void frame(Live& live, int n = 1) {
    ui.run(n, [&] {
      // The events are fetched inside the callback, after the hook has filled them for this very
      // frame.
      last = draw_interactive_session(live.inter, rect, focused, voice, nullptr, input.events());
      if (last.melt) melt = last.melt;
    });
    live.drain();
  }
  // Runs frames until `done` holds (generous deadline: the suite runs under load).
  bool until(Live& live, const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    // Draws before it checks, so the condition sees at least one new frame, and each of these
    // frames also plays a queued input step. The short sleep leaves time to the program on the
    // other side. Running out of time only returns false; the caller has to assert on it.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      frame(live);
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // Runs the queued input through frames.
  void flush(Live& live) {
    while (ui.pending_steps() > 0 || !input.steps.empty()) frame(live);
    // Two more frames let what the last event caused, such as the box opening and the grid
    // shrinking, take effect before the test looks.
    frame(live, 2);
  }
  // Goes in front of a command so that the shell finds the fixture directory's codex and ssh
  // before installed ones. The rest of PATH stays, as the scripts may need the usual tools. The
  // trailing space separates it from the command.
  std::string path_prefix() { return "PATH=" + fixture_dir() + ":$PATH "; }
};

TEST_F(InteractiveViewPty, NavigationAndFunctionKeysReachRawOdExactly) {
  // The program prints its marker after stty, so waiting for "go" makes sure that no key arrives
  // while the terminal still echoes or translates. head ends after exactly 74 bytes and od then
  // prints the rest: F1 to F4 take 3 bytes each, F5 to F12 5 each, Home and End 3 each, the other
  // four 4 each, so 12 + 40 + 6 + 16. With a byte too few the dump never completes and the wait
  // runs out.
  auto live = start("sh -c 'stty raw -echo; printf \"go\\r\\n\"; head -c 74 | od -An -tx1 -v'",
                    SessionKind::program());
  ASSERT_TRUE(until(*live, [&] { return live->stream.find("go") != std::string::npos; }));
  for (int k = GLFW_KEY_F1; k <= GLFW_KEY_F12; ++k) input.chord(k);
  for (int k : {GLFW_KEY_HOME, GLFW_KEY_END, GLFW_KEY_INSERT, GLFW_KEY_DELETE, GLFW_KEY_PAGE_UP, GLFW_KEY_PAGE_DOWN})
    input.chord(k);
  flush(*live);
  // F1 to F4 are ESC O P to ESC O S. From F5 on the form is ESC [ number ~, and the numbers skip
  // 16 and 22: 15, 17 to 21, 23, 24.
  const std::string want =
      "1b 4f 50 1b 4f 51 1b 4f 52 1b 4f 53 1b 5b 31 35 7e 1b 5b 31 37 7e 1b 5b 31 38 7e 1b 5b 31 39 7e "
      "1b 5b 32 30 7e 1b 5b 32 31 7e 1b 5b 32 33 7e 1b 5b 32 34 7e 1b 5b 48 1b 5b 46 1b 5b 32 7e "
      "1b 5b 33 7e 1b 5b 35 7e 1b 5b 36 7e";
  ASSERT_TRUE(until(*live, [&] { return dumped_bytes(live->stream, "go") == want; }))
      << dumped_bytes(live->stream, "go");
}

TEST_F(InteractiveViewPty, ArrowsFollowApplicationCursorMode) {
  auto live = start("sh -c 'stty raw -echo; printf \"\\033[?1hgo\\r\\n\"; head -c 12 | od -An -tx1 -v'",
                    SessionKind::program());
  // Waits for the mode in the grid instead of for "go" in the stream, because the bytes chosen for
  // an arrow key depend on this flag. With it set, Up is ESC O A and not ESC [ A.
  ASSERT_TRUE(until(*live, [&] { return live->with_grid([](auto& g) { return g.app_cursor_keys; }); }));
  for (int k : {GLFW_KEY_UP, GLFW_KEY_DOWN, GLFW_KEY_RIGHT, GLFW_KEY_LEFT}) input.chord(k);
  flush(*live);
  ASSERT_TRUE(until(*live, [&] {
    return dumped_bytes(live->stream, "go") == "1b 4f 41 1b 4f 42 1b 4f 43 1b 4f 44";
  })) << dumped_bytes(live->stream, "go");
}

TEST_F(InteractiveViewPty, CtrlGReachesAProgramAsBell) {
  // A control chord sends the letter's place in the alphabet, 07 for G and 03 for C. Raw mode is
  // needed here, or the terminal driver would turn 03 into an interrupt signal.
  auto live = start("sh -c 'stty raw -echo; printf \"go\\r\\n\"; head -c 2 | od -An -tx1 -v'", SessionKind::program());
  ASSERT_TRUE(until(*live, [&] { return live->stream.find("go") != std::string::npos; }));
  input.chord(GLFW_KEY_G, GLFW_MOD_CONTROL);
  input.chord(GLFW_KEY_C, GLFW_MOD_CONTROL);  // one 03, not two
  flush(*live);
  ASSERT_TRUE(until(*live, [&] { return dumped_bytes(live->stream, "go") == "07 03"; }))
      << dumped_bytes(live->stream, "go");
  // Ctrl+G opens the compose box in an agent's session, but a plain program gets the key.
  EXPECT_FALSE(live->inter.compose_open);
}

class InteractiveViewPaste : public InteractiveViewPty {
 protected:
  fs::path dir = home() / "work";
  std::unique_ptr<Live> live;
  void start_bash() {
    fs::create_directories(dir);
    // The empty INPUTRC and the two no-startup options keep the user's own settings from changing
    // the prompt or readline's paste handling. bash starts in the test's work directory, so the
    // files its commands create can be looked up there.
    live = start("INPUTRC=/dev/null PS1='$ ' bash --norc --noprofile -i", SessionKind::program(), dir);
    // Bracketed paste comes on when readline is ready for a line. A paste made earlier would
    // arrive without its markers, and its newlines would run the commands.
    ASSERT_TRUE(until(*live, [&] { return live->with_grid([](auto& g) { return g.bracketed_paste; }); }));
  }
};

TEST_F(InteractiveViewPaste, AnEscapeInsidePasteCannotEndItEarly) {
  start_bash();
  // ESC [201~ is the marker that ends a bracketed paste. Without its ESC byte, what's left is
  // ordinary text and the newline behind it stays part of the paste.
  input.paste("echo ok\x1b[201~\ntouch MARK\n");
  flush(*live);
  // The whole text waits in readline's line; nothing ran.
  ASSERT_TRUE(until(*live, [&] { return live->screen().find("touch MARK") != std::string::npos; }))
      << live->screen();
  // Empty readline's line (Ctrl+U from its end), then run a marker command: anything the
  // paste had run would have run before it.
  shell::write_input(live->inter.session, "\x15touch DONE\r");
  ASSERT_TRUE(until(*live, [&] { return fs::exists(dir / "DONE"); }));
  EXPECT_FALSE(fs::exists(dir / "MARK"));
}

TEST_F(InteractiveViewPaste, WithoutEscapeRemovalThePasteRunsItsSecondLine) {
  start_bash();
  // What the paste would be if its ESC bytes were passed through unchanged.
  shell::write_input(live->inter.session, "\x1b[200~echo ok\x1b[201~\ntouch MARK\n\x1b[201~");
  EXPECT_TRUE(until(*live, [&] { return fs::exists(dir / "MARK"); }));
}

TEST_F(InteractiveViewPty, APasteReachesTheProgramOnceFromOneClipboardRead) {
  auto live = start("sh -c 'stty raw -echo; printf \"go\\r\\n\"; head -c 4 | od -An -tx1 -v'",
                    SessionKind::program());
  ASSERT_TRUE(until(*live, [&] { return live->stream.find("go") != std::string::npos; }));
  input.paste("abc");
  input.type_text("z");  // right behind the paste: a second copy of it would come first
  flush(*live);
  // The program hasn't switched bracketed paste on, so the text arrives bare. If it were sent
  // twice, the fourth byte would be 61 and not 7a.
  ASSERT_TRUE(until(*live, [&] { return dumped_bytes(live->stream, "go") == "61 62 63 7a"; }))
      << dumped_bytes(live->stream, "go");
  EXPECT_EQ(input.clipboard.reads, 1);
}

TEST_F(InteractiveViewPty, AChordTheWindowTakesNeverReachesTheProgram) {
  auto live = start("sh -c 'stty raw -echo; printf \"go\\r\\n\"; head -c 1 | od -An -tx1 -v'",
                    SessionKind::program());
  ASSERT_TRUE(until(*live, [&] { return live->stream.find("go") != std::string::npos; }));
  app::App window = app::App::make();
  app::add_tab(window, std::nullopt);
  // Back to the first of the two tabs, so that the chord has a next tab to go to and the change to
  // 1 can be seen.
  window.active_tab = 0;
  app::active_pane(window)->interactive.emplace("sh");  // the focused pane takes raw keys
  test::RecordingWindow control;
  // Ctrl+PageDown is the window's next-tab chord; its chord step runs before the panes draw.
  input.steps.push_back([&](app::FrameInput& in) {
    // The order in this step is the point: the key is recorded, then the chord step takes it, and
    // only after the step does next_frame() hand the list to the toolkit and the view. The z of
    // the same frame has to survive. The step refers to the test's locals, so it must be played by
    // flush() before they go out of scope.
    in.on_key(GLFW_KEY_PAGE_DOWN, 0, GLFW_PRESS, GLFW_MOD_CONTROL);
    in.push_text("z");
    app::ChordEnv chords{in, &control};
    app::run_chord_actions(window, chords);
  });
  flush(*live);
  EXPECT_EQ(window.active_tab, 1u);
  // The chord's ESC [6~ would have come first.
  ASSERT_TRUE(until(*live, [&] { return dumped_bytes(live->stream, "go") == "7a"; }))
      << dumped_bytes(live->stream, "go");
}

TEST_F(InteractiveViewPty, SpinnerUntilTheAgentPrintsThenBelt) {
  // The delay keeps the program silent for half a second, long enough for the first frame to be
  // drawn while nothing has been printed. No kind is passed, so the agent must be recognised
  // behind the variable assignments.
  auto live = start(path_prefix() + "FAKE_CODEX_DELAY=0.5 codex");
  ASSERT_TRUE(live->inter.kind.is_agent());
  ui::RecordingPainter rec;
  auto texts = [&] {
    std::vector<std::string> out;
    for (const auto& t : rec.all<ui::TextShape>()) out.push_back(t.text);
    return out;
  };
  ui.run(1, [&] { draw_interactive_session(live->inter, rect, true, voice, &rec); });
  auto first = texts();
  EXPECT_NE(std::find(first.begin(), first.end(), "Starting Codex\u2026"), first.end());
  // One circle for each dot of the spinner.
  EXPECT_EQ(rec.all<ui::CircleShape>().size(), 12u);
  const auto end = std::chrono::steady_clock::now() + 20s;
  // Its own loop instead of until(), because the frames must go to the recording painter. Clearing
  // it each time keeps only the latest frame.
  while (!live->inter.has_output && std::chrono::steady_clock::now() < end) {
    rec.clear();
    ui.run(1, [&] { draw_interactive_session(live->inter, rect, true, voice, &rec); });
    live->drain();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(live->inter.has_output);
  // One more frame is recorded after the first output, as the last one in the loop may still hold
  // shapes of the waiting state.
  rec.clear();
  ui.run(1, [&] { draw_interactive_session(live->inter, rect, true, voice, &rec); });
  auto after = texts();
  EXPECT_EQ(std::find(after.begin(), after.end(), "Starting Codex\u2026"), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), "Compose"), after.end());
}

TEST_F(InteractiveViewPty, FirstFrameResizesOnceAndFontChangesResizeOnce) {
  settings::update_settings([](settings::DravSettings& s) { s.font_size = 14; });
  auto live = start("sleep 30", SessionKind::program());
  int changes = 0;
  // The spawn size, 80 × 24, is what the first frame is compared with.
  std::uint64_t cols = live->inter.cols, rows = live->inter.rows;
  // Draws one frame and counts whether it changed the size. Comparing with the frame before, not
  // with the start, means that a size that flips back and forth would be counted each time.
  auto count = [&] {
    ui.run(1, [&] { draw_interactive_session(live->inter, rect, true, voice); });
    if (live->inter.cols != cols || live->inter.rows != rows) ++changes;
    cols = live->inter.cols;
    rows = live->inter.rows;
  };
  for (int i = 0; i < 4; ++i) count();
  // The first frame fits the grid to the 900 × 640 area; the next three must leave it alone.
  EXPECT_EQ(changes, 1);
  // The metrics depend on the toolkit's fonts, so they're read inside a frame.
  ui.run(1, [&] { EXPECT_FLOAT_EQ(cell_metrics().font.size, 13.0f); });
  const auto at14 = live->inter.cols;
  settings::update_settings([](settings::DravSettings& s) { s.font_size = 22; });
  for (int i = 0; i < 4; ++i) count();
  EXPECT_EQ(changes, 2);
  ui.run(1, [&] { EXPECT_FLOAT_EQ(cell_metrics().font.size, 19.0f); });
  EXPECT_LT(live->inter.cols, at14);
  // The emulated terminal has to follow the view's own numbers, or text would wrap at the old
  // width.
  EXPECT_EQ(live->with_grid([](auto& g) { return std::uint64_t(g.cols); }), live->inter.cols);
}

TEST_F(InteractiveViewPty, CtrlGTogglesComposeAndTheTrapSeesOneResizeEach) {
  auto live = start(path_prefix() + "FAKE_CODEX_DELAY=0 codex");
  // Collects the lines the program's trap prints, "size rows columns". The terminal driver turns
  // each newline into CR LF, so the part from the carriage return on is cut off before comparing.
  auto size_lines = [&] {
    std::vector<std::string> out;
    std::istringstream in(live->stream);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("size ", 0) == 0) out.push_back(line.substr(0, line.find('\r')));
    return out;
  };
  auto expect_line = [&](std::uint64_t r, std::uint64_t c) { return "size " + std::to_string(r) + " " + std::to_string(c); };
  // Waits until the program has reported the size of the first layout. A baseline taken earlier
  // would count that resize as one caused by the chord.
  ASSERT_TRUE(until(*live, [&] {
    auto l = size_lines();
    return !l.empty() && l.back() == expect_line(live->inter.rows, live->inter.cols);
  })) << live->stream;
  const std::size_t before = size_lines().size();
  const auto rows_closed = live->inter.rows;

  input.chord(GLFW_KEY_G, GLFW_MOD_CONTROL);
  flush(*live);
  EXPECT_TRUE(live->inter.compose_open);
  EXPECT_LT(live->inter.rows, rows_closed);
  // One line more than before, and two more in all after closing: the box must open and close in a
  // single step each, since a size in between would make the program redraw once more.
  ASSERT_TRUE(until(*live, [&] { return size_lines().size() == before + 1; })) << live->stream;
  EXPECT_EQ(size_lines().back(), expect_line(live->inter.rows, live->inter.cols));

  input.chord(GLFW_KEY_ESCAPE);  // closes the box; the grid grows back
  flush(*live);
  EXPECT_FALSE(live->inter.compose_open);
  ASSERT_TRUE(until(*live, [&] { return size_lines().size() == before + 2; })) << live->stream;
  // The rows are those from before the box was opened, so nothing of its height is left behind.
  EXPECT_EQ(size_lines().back(), expect_line(rows_closed, live->inter.cols));
  EXPECT_EQ(live->stream.find("^G"), std::string::npos);  // the chord never reached the program
}

TEST_F(InteractiveViewPty, BeltClicksWorkWhileTheViewHasTheKeyboard) {
  auto live = start(path_prefix() + "FAKE_CODEX_DELAY=0 codex");
  ui::RecordingPainter rec;
  InteractiveOutcome seen;
  auto draw = [&](int n) {
    ui.run(n, [&] {
      rec.clear();
      const InteractiveOutcome o = draw_interactive_session(live->inter, rect, true, voice, &rec);
      // An outcome is true only in the frame of the click, and several frames are drawn per click,
      // so the results are added up.
      seen.open_explorer |= o.open_explorer;
      seen.view_changes |= o.view_changes;
    });
  };
  // Draws first to learn where the label is now, as the belt changes with the box, then clicks on
  // the text's anchor, which is its centre and so lies inside the button. The pending press and
  // release are played next, with two frames to spare.
  auto click = [&](std::string_view label) {
    draw(2);
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text == label) ui.click(t.anchor.x, t.anchor.y);
    draw(ui.pending_steps() + 2);
  };
  click("File explorer");
  EXPECT_TRUE(seen.open_explorer);
  EXPECT_FALSE(seen.view_changes);
  const auto rows = live->inter.rows;
  click("Compose");
  EXPECT_TRUE(live->inter.compose_open);
  EXPECT_LT(live->inter.rows, rows);
  click("Hide composer");
  EXPECT_FALSE(live->inter.compose_open);
  // Equal to the rows before, not merely more than with the box open.
  EXPECT_EQ(live->inter.rows, rows);
}

class ComposeEditor : public InteractiveViewPty {
 protected:
  std::unique_ptr<Live> live;
  void start_dump() {
    live = start(path_prefix() + "FAKE_CODEX_DELAY=0 FAKE_CODEX_MODE=dump codex");
    ASSERT_TRUE(until(*live, [&] {
      // Both conditions are needed: the fake must be ready to dump its input, and bracketed paste
      // must be on in the grid, so that the text sent from the box is wrapped in its markers.
      return live->stream.find("dump ready") != std::string::npos &&
             live->with_grid([](auto& g) { return g.bracketed_paste; });
    }));
  }
  // Ctrl+G is a toggle, so call this only while the box is closed.
  void open_box() {
    input.chord(GLFW_KEY_G, GLFW_MOD_CONTROL);
    flush(*live);
    ASSERT_TRUE(live->inter.compose_open);
  }
  // Draws a frame of its own and asks for the focus within it, since the answer belongs to the
  // frame that drew the editor. The field's ID is derived from the session's, as the view does it.
  bool field_active() {
    bool active = false;
    ui.run(1, [&] {
      draw_interactive_session(live->inter, rect, true, voice, nullptr, input.events());
      active = ui::text_editor_has_focus(compose_field_id(compose_widget_id(live->inter.id)));
    });
    return active;
  }
};

TEST_F(ComposeEditor, SendsTheUntrimmedTextAsOnePaste) {
  start_dump();
  open_box();
  EXPECT_TRUE(field_active());
  input.type_text("  hi  ");
  flush(*live);
  EXPECT_EQ(live->inter.compose_text, "  hi  ");
  input.chord(GLFW_KEY_ENTER);
  flush(*live);
  EXPECT_FALSE(live->inter.compose_open);
  EXPECT_EQ(live->inter.compose_text, "");
  // ESC [200~, two spaces, h, i, two spaces, ESC [201~. Both ends keep their spaces, and no 0d
  // follows: the Enter that sends the text isn't passed on.
  const std::string want = "1b 5b 32 30 30 7e 20 20 68 69 20 20 1b 5b 32 30 31 7e";
  ASSERT_TRUE(until(*live, [&] { return dumped_bytes(live->stream, "dump ready") == want; }))
      << dumped_bytes(live->stream, "dump ready");
  // Nothing follows: type a marker key after the paste and see it come right behind it.
  input.type_text("z");
  flush(*live);
  ASSERT_TRUE(until(*live, [&] { return dumped_bytes(live->stream, "dump ready") == want + " 7a"; }))
      << dumped_bytes(live->stream, "dump ready");
}

TEST_F(ComposeEditor, BlankTextSendsNothingAndCloses) {
  start_dump();
  open_box();
  input.type_text("   ");
  input.chord(GLFW_KEY_ENTER);
  flush(*live);
  EXPECT_FALSE(live->inter.compose_open);
  // Sending blank text clears the draft, unlike Escape, which keeps it.
  EXPECT_EQ(live->inter.compose_text, "");
  input.type_text("z");
  flush(*live);
  // The z is the first byte the program sees, so neither the spaces nor an empty pair of paste
  // markers went out.
  ASSERT_TRUE(until(*live, [&] { return dumped_bytes(live->stream, "dump ready") == "7a"; }))
      << dumped_bytes(live->stream, "dump ready");
}

TEST_F(ComposeEditor, EscapeKeepsTheTextAndReopeningFocusesIt) {
  start_dump();
  open_box();
  input.type_text("draft");
  input.chord(GLFW_KEY_ESCAPE);
  flush(*live);
  EXPECT_FALSE(live->inter.compose_open);
  EXPECT_EQ(live->inter.compose_text, "draft");
  open_box();
  EXPECT_TRUE(field_active());
  EXPECT_EQ(live->inter.compose_text, "draft");
  // start_dump() has already seen the marker, so an empty result means that no byte was dumped and
  // not that the marker is missing.
  EXPECT_EQ(dumped_bytes(live->stream, "dump ready"), "");  // Escape and Ctrl+G stayed here
}

TEST_F(ComposeEditor, ShiftEnterIsANewLine) {
  start_dump();
  open_box();
  input.type_text("a");
  input.chord(GLFW_KEY_ENTER, GLFW_MOD_SHIFT);
  input.type_text("b");
  flush(*live);
  // Only Enter without Shift sends and closes; here the box stays open and the text grows by a
  // line.
  EXPECT_TRUE(live->inter.compose_open);
  EXPECT_EQ(live->inter.compose_text, "a\nb");
}

class InteractiveViewMelt : public InteractiveViewPty {};

TEST_F(InteractiveViewMelt, CtrlEnterInAnSshSessionAsksForAMelt) {
  auto live = start(path_prefix() + "ssh -p 2222 dev@example.test");
  ASSERT_TRUE(live->inter.kind.is_remote());
  // Waits for the fake's banner so that the chord reaches a session that is already running.
  ASSERT_TRUE(until(*live, [&] { return live->stream.find("fake ssh") != std::string::npos; }));
  input.chord(GLFW_KEY_ENTER, GLFW_MOD_CONTROL);
  flush(*live);
  ASSERT_TRUE(melt.has_value());
  EXPECT_EQ(melt->target, "dev@example.test");
  // The options, here the port, have to come along unchanged, or the new connection would go to
  // another port than this one.
  EXPECT_EQ(melt->ssh_args, std::get<RemoteKind>(live->inter.kind.value).ssh_args);
  // The banner is the first line, so the dump is looked for after the first newline. Nothing there
  // means that the chord was used by the view alone.
  EXPECT_EQ(dumped_bytes(live->stream, "\n"), "");
}

TEST_F(InteractiveViewMelt, NoMeltWhenTheSettingIsOff) {
  // Undone by the reset in TearDown().
  settings::update_settings([](settings::DravSettings& s) { s.ssh_melt = false; });
  auto live = start(path_prefix() + "ssh dev@example.test");
  ASSERT_TRUE(until(*live, [&] { return live->stream.find("fake ssh") != std::string::npos; }));
  input.chord(GLFW_KEY_ENTER, GLFW_MOD_CONTROL);
  input.type_text("z");
  flush(*live);
  EXPECT_FALSE(melt.has_value());
  // With the melt off the chord asks for nothing, and the dump shows only the z typed after it.
  ASSERT_TRUE(until(*live, [&] { return dumped_bytes(live->stream, "\n") == "7a"; }))
      << dumped_bytes(live->stream, "\n");
}

TEST_F(InteractiveViewMelt, HostOnlyTargetsAndProgramsNeverMelt) {
  // A host without a user does give a request, and its target is the bare host with no @ in front.
  // It's the empty host and the plain program that give none. These calls need no running session.
  const auto host_only = melt_request_for(SessionKind{RemoteKind{"", "box", {"-v"}}});
  ASSERT_TRUE(host_only);
  EXPECT_EQ(host_only->target, "box");
  EXPECT_EQ(host_only->ssh_args, (std::vector<std::string>{"-v"}));
  EXPECT_FALSE(melt_request_for(SessionKind{RemoteKind{"u", "", {}}}));
  EXPECT_FALSE(melt_request_for(SessionKind::program()));
}

}  // namespace
}  // namespace drav::pane
