/*
 * Runs whole frames of the app without a real window and checks their step order and a few results
 * that cross from one step to another. A frame has two halves: `frame_before_toolkit` handles
 * input and `frame_after_toolkit` does the rest, both sharing one `FrameEnv`. Most tests turn
 * drawing off and need no ImGui context; the last one runs both halves around real ImGui frames.
 * Tests that look only at input handling stop after the first half.
 */
#include "app/window/frame_loop.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>

#include "app/tabs/tab_ops.h"
#include "app/window/toasts.h"
#include "drav/core/log_sink.h"
#include "support/app_window.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using drav::test::RecordingWindow;

class FrameOrder : public drav::test::TempHomeTest {};

// Pairs of step name and the phase in force when that step runs, in running order. The phase
// outlives the frame: the first four steps come before `frame_start` is set, so they still carry
// `new_session_menu` from the end of the previous frame. A step added to or moved in the loop has
// to be changed here too.
const std::vector<std::pair<std::string, std::string>> kFrame = {
    {"release_textures", "new_session_menu"},
    {"window_thread_markers", "new_session_menu"},
    {"dropped_files", "new_session_menu"},
    {"hover_overlay", "new_session_menu"},
    {"frame_start", "frame_start"},
    {"preview_keys", "frame_start"},
    {"workspace_refresh", "frame_start"},
    {"worktree_tab", "frame_start"},
    {"team_shared_refresh", "frame_start"},
    {"team_share_texts", "frame_start"},
    {"paste_event", "frame_start"},
    {"escape", "frame_start"},
    {"poll_panes", "frame_start"},
    {"pane_requests", "frame_start"},
    {"conversation_requests", "frame_start"},
    {"parked_conversations", "frame_start"},
    {"worker_bookkeeping", "frame_start"},
    {"notification_centre", "frame_start"},
    {"chord_actions", "frame_start"},
    {"title_bar", "frame_start"},
    {"central_panel", "central_panel"},
    {"pane_intents", "central_panel"},
    {"tools_panel_tracking", "central_panel"},
    {"local_data_wipe", "central_panel"},
    {"pending_split", "central_panel"},
    {"pane_menu_card_jobs", "central_panel"},
    {"command_palette", "central_panel"},
    {"export_share_handoff", "central_panel"},
    {"permissions_signed_out", "central_panel"},
    {"new_session_menu", "new_session_menu"},
    {"sign_in_card", "new_session_menu"},
    {"tab_config_launcher", "new_session_menu"},
    {"appearance_updates_windows", "new_session_menu"},
    {"notices", "new_session_menu"},
    {"notifications_toasts", "new_session_menu"},
    {"central_outcomes", "new_session_menu"},
    {"frame_end", "new_session_menu"},
};

// Runs one undrawn frame. `trace` and `window` may be null; pass a trace to record the steps, or a
// window to see what the frame does to it.
void run_frame(App& app, FrameInput& input, FrameTrace* trace, WindowControl* window = nullptr) {
  FrameEnv env{input};
  env.draw = false;
  env.trace = trace;
  env.window = window;
  frame_before_toolkit(app, env);
  frame_after_toolkit(app, env);
  // Comes last because both halves read the input that this call resets for the next frame.
  input.begin_frame();
}

TEST_F(FrameOrder, StepsAndPhasesOfOneFrame) {
  App app = App::make();
  FrameInput input;
  // An untraced frame goes first so that the traced one starts with the phase a finished frame
  // leaves behind, as the first rows of `kFrame` expect.
  run_frame(app, input, nullptr);
  FrameTrace trace;
  run_frame(app, input, &trace);
  // Stops the test on a length mismatch, since the loop indexes both traces by positions in
  // `kFrame`.
  ASSERT_EQ(trace.steps.size(), kFrame.size());
  for (std::size_t i = 0; i < kFrame.size(); ++i) {
    EXPECT_EQ(trace.steps[i], kFrame[i].first) << i;
    EXPECT_EQ(trace.phases[i], kFrame[i].second) << trace.steps[i];
  }
  EXPECT_TRUE(on_window_thread());
}

// A drop ends either as text in the pane's prompt or as a notice, not both. Paths are joined by a
// space and one containing a space is quoted, so `/tmp/a.png` and `/tmp/b c.txt` become
// `/tmp/a.png '/tmp/b c.txt'`.
TEST_F(FrameOrder, DroppedFilesGoToTheActivePaneOrSayWhyNot) {
  struct Case {
    const char* name;
    std::function<void(App&)> setup;
    std::optional<std::string> notice;
    std::string prompt;
  };
  const Case cases[] = {
      // The settings page draws nothing over the panes yet, so it keeps no drop from them.
      {"settings flag", [](App& a) { a.window.settings_page = 3; }, std::nullopt, "/tmp/a.png '/tmp/b c.txt'"},
      {"runs open", [](App& a) { a.window.runs_dashboard_open = true; }, "Close Runs to attach a file", ""},
      {"review open", [](App& a) { a.code_review = review::ReviewPanel::make("/tmp", false); }, "Close Code Review to attach a file", ""},
      {"no active pane", [](App& a) { a.tabs[0].focused = 99; },
       "Nothing to attach that to \u2014 no terminal pane is open", ""},
      {"terminal pane", [](App&) {}, std::nullopt, "/tmp/a.png '/tmp/b c.txt'"},
  };
  for (const Case& c : cases) {
    App app = App::make();
    c.setup(app);
    FrameInput input;
    input.on_drop({"/tmp/a.png", "/tmp/b c.txt"});
    FrameEnv env{input};
    env.draw = false;
    frame_before_toolkit(app, env);
    // The notice is still `pending` here because the second half of the frame, which shows
    // notices, does not run.
    EXPECT_EQ(app.window_notice.pending, c.notice) << c.name;
    EXPECT_EQ(first_leaf(app.tabs[0].root).prompt_text, c.prompt) << c.name;
  }
}

TEST_F(FrameOrder, EscapeClosesOnlyTheFirstOfCardAndDialogs) {
  App app = App::make();
  app.window.export_dialog_open = true;
  app.window.handoff_dialog_open = true;
  FrameInput input;
  // One key press for two open dialogs: the export dialog takes it and consumes the event, so the
  // handoff dialog never sees it.
  input.push_key_press(Key::Escape, {});
  FrameEnv env{input};
  env.draw = false;
  frame_before_toolkit(app, env);
  EXPECT_FALSE(app.window.export_dialog_open);
  EXPECT_TRUE(app.window.handoff_dialog_open);
  EXPECT_TRUE(input.events().empty());  // consumed
}

TEST_F(FrameOrder, PasteAndSlowFrameEvents) {
  core::reset_log_sink_for_tests();
  const auto log = temp_home_.root() / "debug.log";
  // The variable must be set before `open_debug_log` for the log to land in this file.
  temp_home_.set_env("DRAV_DEBUG_LOG", log.string());
  core::open_debug_log(temp_home_.data_home() / "drav");
  App app = App::make();
  FrameInput input;
  input.set_clipboard_reader([] { return std::optional<std::string>("h\u00e9llo"); });
  input.on_key(GLFW_KEY_V, 0, GLFW_PRESS, GLFW_MOD_CONTROL);
  FrameEnv env{input};
  env.draw = false;
  frame_before_toolkit(app, env);
  // Moves the frame's start 300 ms back between the halves, so the frame counts as slow without
  // the test sleeping.
  env.started -= std::chrono::milliseconds(300);
  frame_after_toolkit(app, env);
  core::reset_log_sink_for_tests();
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  // The é takes two bytes in UTF-8, hence 6 bytes but 5 characters.
  EXPECT_NE(all.find(R"({"event":"paste","bytes":6,"chars":5})"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("event":"slow_frame")"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("phase":"new_session_menu","tabs":1,"panes":1)"), std::string::npos) << all;
  EXPECT_EQ(paste_event_line("ab"), R"({"event":"paste","bytes":2,"chars":2})");
}

TEST_F(FrameOrder, ToastsOfTheFrameReachTheWindowNotice) {
  // The toast queue lives outside `App`, so toasts left by an earlier test are drained first.
  take_toasts();
  App app = App::make();
  FrameInput input;
  push_toast("one");
  push_toast("two");
  run_frame(app, input, nullptr);
  // Both toasts are taken in one frame and the later one wins; it has already moved from `pending`
  // to `shown`.
  EXPECT_EQ(app.window_notice.shown, "two");
  EXPECT_FALSE(app.window_notice.pending);
}

TEST_F(FrameOrder, ShareOutcomeGoesToTheClipboardAndTheNotice) {
  App app = App::make();
  RecordingWindow window;
  // `tx` stays in scope during the first frame, so the channel is empty but not closed and the
  // receiver must be kept.
  auto [tx, rx] = core::make_channel<relay::ShareOutcome>(std::size_t{1});
  app.window.share_receiver = std::move(rx);
  FrameInput input;
  run_frame(app, input, nullptr, &window);
  EXPECT_TRUE(app.window.share_receiver);  // nothing yet
  (void)tx.send(relay::share::Shared{"http://127.0.0.1/s/1"});
  run_frame(app, input, nullptr, &window);
  EXPECT_EQ(window.clipboard, "http://127.0.0.1/s/1");
  EXPECT_FALSE(app.window.share_receiver);
  // A worker that ends without an answer is forgotten.
  auto [tx2, rx2] = core::make_channel<relay::ShareOutcome>(std::size_t{1});
  app.window.share_receiver = std::move(rx2);
  { auto drop = std::move(tx2); }
  run_frame(app, input, nullptr, &window);
  EXPECT_FALSE(app.window.share_receiver);
}

TEST_F(FrameOrder, HeadlessFramesDrawThePaneTreeAndKeepConsumedChordsFromWidgets) {
  test::UiHarness h;
  App app = App::make();
  FrameInput input;
  std::optional<FrameEnv> env;
  int frame = 0;
  // This hook runs ahead of ImGui's new frame. The app takes its chords first, and only then does
  // `deliver_to_imgui` pass on the remaining input; in the opposite order widgets would also see
  // the T press.
  h.set_before_new_frame([&] {
    if (frame == 1) input.push_key_press(Key::T, {true, true, false});
    // Built anew for each frame and kept outside the hook, because the drawing callback below
    // needs the same environment. `draw` keeps its default here.
    env.emplace(FrameEnv{input});
    frame_before_toolkit(app, *env);
    deliver_to_imgui(input);
  });
  bool t_reached = false;
  h.run_bare(3, [&] {
    frame_after_toolkit(app, *env);
    if (ImGui::IsKeyPressed(ImGuiKey_T, false)) t_reached = true;
    input.begin_frame();
    ++frame;
  });
  // The chord pressed in frame 1 opened exactly one tab over three frames, so it was not handled
  // again in frame 2.
  EXPECT_EQ(app.tabs.size(), 2u);
  EXPECT_FALSE(t_reached);
  EXPECT_NE(ImGui::FindWindowByName("##central_panel"), nullptr);
}

}  // namespace
}  // namespace drav::app
