#include "app/window/frame_input.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <optional>

#include "drav/ui/text_editor.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

// The reader the window gives the frame: the toolkit's own clipboard, as GLFW's would be.
std::optional<std::string> io_clipboard_text() {
  ImGuiIO& io = ImGui::GetIO();
  const char* text = io.GetClipboardTextFn ? io.GetClipboardTextFn(io.ClipboardUserData) : nullptr;
  if (!text) return std::nullopt;
  return std::string(text);
}

std::vector<InputEventKind> kinds(const FrameInput& in) {
  std::vector<InputEventKind> out;
  for (const InputEvent& e : in.events()) out.push_back(e.kind);
  return out;
}

FrameInput with_clipboard(std::string text) {
  FrameInput in;
  in.set_clipboard_reader([text] { return std::optional<std::string>(text); });
  return in;
}

TEST(FrameInput, KeyEventsCarryLogicalKeyModifiersAndAction) {
  FrameInput in;
  in.on_key(GLFW_KEY_PAGE_DOWN, 117, GLFW_PRESS, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT);
  in.on_key(GLFW_KEY_PAGE_DOWN, 117, GLFW_REPEAT, GLFW_MOD_CONTROL);
  in.on_key(GLFW_KEY_PAGE_DOWN, 117, GLFW_RELEASE, 0);
  in.on_key(GLFW_KEY_LEFT_SHIFT, 50, GLFW_PRESS, GLFW_MOD_SHIFT);
  ASSERT_EQ(in.events().size(), 4u);
  const auto& e = in.events();
  EXPECT_EQ(e[0].key, Key::PageDown);
  EXPECT_TRUE(e[0].pressed);
  EXPECT_FALSE(e[0].repeat);
  EXPECT_EQ(e[0].mods, (KeyMods{true, true, false}));
  EXPECT_TRUE(e[1].pressed);
  EXPECT_TRUE(e[1].repeat);
  EXPECT_FALSE(e[2].pressed);
  EXPECT_EQ(e[3].key, std::nullopt);  // modifiers are not logical keys
  EXPECT_EQ(e[3].raw_key, GLFW_KEY_LEFT_SHIFT);
}

TEST(FrameInput, PasteAndCopyAreSynthesisedAfterTheirKeys) {
  struct Case {
    const char* name;
    int key;
    int mods;
    int action;
    std::vector<InputEventKind> expected;
  };
  using K = InputEventKind;
  const Case cases[] = {
      {"ctrl+V", GLFW_KEY_V, GLFW_MOD_CONTROL, GLFW_PRESS, {K::Key, K::Paste}},
      {"ctrl+shift+V", GLFW_KEY_V, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT, GLFW_PRESS, {K::Key, K::Paste}},
      {"shift+Insert", GLFW_KEY_INSERT, GLFW_MOD_SHIFT, GLFW_PRESS, {K::Key, K::Paste}},
      {"ctrl+alt+V", GLFW_KEY_V, GLFW_MOD_CONTROL | GLFW_MOD_ALT, GLFW_PRESS, {K::Key}},
      {"ctrl+V released", GLFW_KEY_V, GLFW_MOD_CONTROL, GLFW_RELEASE, {K::Key}},
      {"plain V", GLFW_KEY_V, 0, GLFW_PRESS, {K::Key}},
      {"ctrl+C", GLFW_KEY_C, GLFW_MOD_CONTROL, GLFW_PRESS, {K::Key, K::Copy}},
      {"ctrl+Insert", GLFW_KEY_INSERT, GLFW_MOD_CONTROL, GLFW_PRESS, {K::Key, K::Copy}},
      {"ctrl+C repeat", GLFW_KEY_C, GLFW_MOD_CONTROL, GLFW_REPEAT, {K::Key, K::Copy}},
      {"ctrl+shift+Insert", GLFW_KEY_INSERT, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT, GLFW_PRESS, {K::Key}},
  };
  for (const Case& c : cases) {
    FrameInput in = with_clipboard("from clipboard");
    in.on_key(c.key, 0, c.action, c.mods);
    EXPECT_EQ(kinds(in), c.expected) << c.name;
  }
  FrameInput in = with_clipboard("echo hi\n");
  in.on_key(GLFW_KEY_V, 0, GLFW_PRESS, GLFW_MOD_CONTROL);
  EXPECT_EQ(in.peek_paste(), "echo hi\n");
  EXPECT_EQ(in.take_paste(), "echo hi\n");
  EXPECT_EQ(in.take_paste(), std::nullopt);
  EXPECT_EQ(kinds(in), std::vector<InputEventKind>{K::Key});  // the key itself stays
}

TEST(FrameInput, ConsumeRemovesEveryMatchAndKeepsTheOrderOfTheRest) {
  FrameInput in;
  in.push_key_press(Key::T, {true, true, false});
  in.push_text("a");
  in.push_key_press(Key::T, {true, true, false}, true);
  in.push_key_release(Key::T, {true, true, false});
  in.push_text("é");
  EXPECT_TRUE(in.key_pressed(Key::T, {true, true, false}));
  EXPECT_FALSE(in.key_pressed(Key::T, {true, false, false}));
  EXPECT_TRUE(in.consume_key(Key::T, {true, true, false}));
  ASSERT_EQ(in.events().size(), 3u);
  EXPECT_EQ(in.events()[0].text, "a");
  EXPECT_FALSE(in.events()[1].pressed);  // the release is no press
  EXPECT_EQ(in.events()[2].codepoint, U'é');
  EXPECT_FALSE(in.consume_key(Key::T, {true, true, false}));
}

TEST(FrameInput, DropsSkipEmptyPathsAndHoverCountOutlivesTheFrame) {
  FrameInput in;
  in.set_hovered_files(2);
  in.on_drop({"/tmp/a.png", "", "/tmp/b c.pdf"});
  EXPECT_EQ(in.dropped_paths(), (std::vector<std::string>{"/tmp/a.png", "/tmp/b c.pdf"}));
  in.begin_frame();
  EXPECT_TRUE(in.dropped_paths().empty());
  EXPECT_TRUE(in.empty());
  EXPECT_EQ(in.hovered_files(), 2);
}

TEST(FrameInput, OnlyUnconsumedEventsReachTheToolkit) {
  test::UiHarness h;
  FrameInput in;
  int frame = 0;
  bool t_seen = false;
  std::string typed;
  h.set_before_new_frame([&] {
    in.begin_frame();
    if (frame == 1) {
      in.push_key_press(Key::T, {true, true, false});  // a window chord, taken by the frame
    }
    if (frame == 2) in.push_text("ls");
    if (frame == 3) in.push_key_release(Key::T, {true, true, false});
    in.consume_key(Key::T, {true, true, false});
    deliver_to_imgui(in);
  });
  h.run(5, [&] {
    if (ImGui::IsKeyPressed(ImGuiKey_T, false)) t_seen = true;
    static char buf[32] = "";
    if (frame == 0) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##field", buf, sizeof buf);
    typed = buf;
    ++frame;
  });
  EXPECT_FALSE(t_seen);
  EXPECT_EQ(typed, "ls");
}

// A Ctrl+V typed into a text field (the prompt's editor) reads the clipboard once: the frame
// reads it for its paste event, and the field is given that text instead of reading again.
TEST(FrameInput, APasteIntoATextFieldReadsTheClipboardOnce) {
  test::UiHarness h;
  static int reads = 0;
  reads = 0;
  ImGuiIO& io = ImGui::GetIO();
  io.GetClipboardTextFn = [](void*) -> const char* {
    ++reads;
    return "from the clipboard";
  };
  FrameInput in;
  in.set_clipboard_reader([]() -> std::optional<std::string> { return io_clipboard_text(); });
  int frame = 0;
  std::string text;
  h.set_before_new_frame([&] {
    in.begin_frame();
    if (frame == 2) in.on_key(GLFW_KEY_V, 0, GLFW_PRESS, GLFW_MOD_CONTROL);
    if (frame == 3) in.on_key(GLFW_KEY_V, 0, GLFW_RELEASE, GLFW_MOD_CONTROL);
    serve_toolkit_clipboard_from(&in);
    deliver_to_imgui(in);
  });
  const std::uint32_t id = [&] {
    std::uint32_t got = 0;
    h.run(1, [&] { got = ui::text_editor_id("##prompt"); });
    return got;
  }();
  ui::request_text_editor_focus(id);
  h.run(6, [&] {
    ui::TextEditorOptions options;
    options.id = "##prompt";
    ui::text_editor(text, options);
    ++frame;
  });
  serve_toolkit_clipboard_from(nullptr);
  EXPECT_EQ(text, "from the clipboard");
  EXPECT_EQ(reads, 1);
  // Without a paste in the frame, the toolkit's clipboard reads as before.
  EXPECT_STREQ(ImGui::GetClipboardText(), "from the clipboard");
  EXPECT_EQ(reads, 2);
}

// The window system's reports for one typed character: its key's press, the character, the
// release.
void type_into(InputBacklog& b, int key, char c) {
  b.on_key(key, 0, GLFW_PRESS, 0);
  b.on_char(char32_t(c));
  b.on_key(key, 0, GLFW_RELEASE, 0);
}

void press_and_release(InputBacklog& b, int key, int mods = 0) {
  b.on_key(key, 0, GLFW_PRESS, mods);
  b.on_key(key, 0, GLFW_RELEASE, mods);
}

// Each event as "press 257", "release 70", "text f", "paste", "drop /a" and so on.
std::vector<std::string> described(const FrameInput& in) {
  std::vector<std::string> out;
  for (const InputEvent& e : in.events()) {
    switch (e.kind) {
      case InputEventKind::Key:
        out.push_back((e.raw_action == GLFW_RELEASE ? "release " : e.repeat ? "repeat " : "press ") +
                      std::to_string(e.raw_key));
        break;
      case InputEventKind::Text: out.push_back("text " + e.text); break;
      case InputEventKind::Paste: out.push_back("paste " + e.text); break;
      case InputEventKind::Copy: out.push_back("copy"); break;
      default: out.push_back("other"); break;
    }
  }
  for (const std::string& p : in.dropped_paths()) out.push_back("drop " + p);
  return out;
}

using Events = std::vector<std::string>;

// "/c", Enter, "fl", Enter typed while the window was busy: the first Enter comes after the
// text before it, and the second waits until the toolkit has taken the text between.
TEST(InputBacklog, AKeyThatTypesNothingComesAloneAfterTheTextBeforeIt) {
  InputBacklog b;
  type_into(b, GLFW_KEY_SLASH, '/');
  type_into(b, GLFW_KEY_C, 'c');
  press_and_release(b, GLFW_KEY_ENTER);
  type_into(b, GLFW_KEY_F, 'f');
  type_into(b, GLFW_KEY_L, 'l');
  press_and_release(b, GLFW_KEY_ENTER);
  const std::string slash = std::to_string(GLFW_KEY_SLASH), c = std::to_string(GLFW_KEY_C);
  const std::string f = std::to_string(GLFW_KEY_F), l = std::to_string(GLFW_KEY_L);
  const std::string enter = std::to_string(GLFW_KEY_ENTER);
  FrameInput in;
  b.release_into(in, false);
  EXPECT_EQ(described(in), (Events{"press " + slash, "text /", "release " + slash, "press " + c, "text c",
                                   "release " + c}));
  in.begin_frame();
  b.release_into(in, true);  // the toolkit is still typing "/c"
  EXPECT_TRUE(in.events().empty());
  b.release_into(in, false);
  EXPECT_EQ(described(in), (Events{"press " + enter, "release " + enter}));
  in.begin_frame();
  // Text does not wait for the toolkit: it queues behind what the toolkit holds.
  b.release_into(in, true);
  EXPECT_EQ(described(in), (Events{"press " + f, "text f", "release " + f, "press " + l, "text l", "release " + l}));
  in.begin_frame();
  b.release_into(in, true);
  EXPECT_TRUE(in.events().empty());
  EXPECT_FALSE(b.empty());
  b.release_into(in, false);
  EXPECT_EQ(described(in), (Events{"press " + enter, "release " + enter}));
  EXPECT_TRUE(b.empty());
}

// Whatever the shares, the frames get every event once, in the order it came, as a list fed
// directly would hold them.
TEST(InputBacklog, EveryEventComesOutOnceInItsOrder) {
  InputBacklog b;
  FrameInput direct = with_clipboard("clip");
  const auto both = [&](auto record) {
    record(b);
    record(direct);
  };
  both([](auto& x) { x.on_key(GLFW_KEY_LEFT_SHIFT, 0, GLFW_PRESS, GLFW_MOD_SHIFT); });
  both([](auto& x) { x.on_key(GLFW_KEY_A, 0, GLFW_PRESS, GLFW_MOD_SHIFT); });
  both([](auto& x) { x.on_char(U'A'); });
  both([](auto& x) { x.on_key(GLFW_KEY_A, 0, GLFW_RELEASE, GLFW_MOD_SHIFT); });
  both([](auto& x) { x.on_key(GLFW_KEY_LEFT_SHIFT, 0, GLFW_RELEASE, 0); });
  both([](auto& x) { x.on_drop({"/tmp/a.png"}); });
  both([](auto& x) { x.on_key(GLFW_KEY_DOWN, 0, GLFW_PRESS, 0); });
  both([](auto& x) { x.on_key(GLFW_KEY_DOWN, 0, GLFW_REPEAT, 0); });
  both([](auto& x) { x.on_key(GLFW_KEY_DOWN, 0, GLFW_RELEASE, 0); });
  both([](auto& x) { x.on_char(U'\u00e9'); });  // a character of no key (an input method)
  both([](auto& x) { x.on_key(GLFW_KEY_V, 0, GLFW_PRESS, GLFW_MOD_CONTROL); });
  both([](auto& x) { x.on_key(GLFW_KEY_V, 0, GLFW_RELEASE, GLFW_MOD_CONTROL); });
  Events all;
  int frames = 0;
  for (bool busy = true; !b.empty() && frames < 100; busy = !busy, ++frames) {
    FrameInput in = with_clipboard("clip");
    b.release_into(in, busy);
    for (std::string& e : described(in)) all.push_back(std::move(e));
  }
  // Drops are listed apart from the events; in the shares they come where they were.
  Events want = described(direct);
  want.erase(std::find(want.begin(), want.end(), "drop /tmp/a.png"));
  want.insert(want.begin() + 5, "drop /tmp/a.png");
  EXPECT_EQ(all, want);
  EXPECT_TRUE(b.empty());
}

// In the toolkit's own frames: a field takes "fl" typed in one burst with the Enter after it,
// and the step that takes Enter before the toolkit (as the conversation switcher's does) finds
// the field already holding the text.
TEST(InputBacklog, AnEnterTypedAfterTextFindsTheTextInItsField) {
  test::UiHarness h;
  InputBacklog b;
  FrameInput in;
  int frame = 0;
  std::string field_text;
  std::optional<std::string> at_enter;
  h.set_before_new_frame([&] {
    in.begin_frame();
    if (frame == 3) {  // the field is active by now
      type_into(b, GLFW_KEY_F, 'f');
      type_into(b, GLFW_KEY_L, 'l');
      press_and_release(b, GLFW_KEY_ENTER);
    }
    b.release_into(in, toolkit_has_queued_keys());
    if (in.consume_key(Key::Enter, {})) at_enter = field_text;
    deliver_to_imgui(in);
  });
  h.run(30, [&] {
    static char buf[32] = "";
    if (frame == 0) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##query", buf, sizeof buf);
    field_text = buf;
    ++frame;
  });
  ASSERT_TRUE(at_enter.has_value());
  EXPECT_EQ(*at_enter, "fl");
  EXPECT_TRUE(b.empty());
}

// Ctrl+End then Ctrl+A typed while the window was busy, Ctrl let go before A: the toolkit gets
// A's press while Ctrl is still held for it (Ctrl held since End's press, so the press adds no
// change of Ctrl the toolkit would wait on), the field selects all and the "x" after replaces it.
TEST(InputBacklog, AChordsModifierIsHeldForItsPressWhenLetGoBeforeItsKey) {
  test::UiHarness h;
  InputBacklog b;
  FrameInput in;
  int frame = 0;
  std::string field_text;
  h.set_before_new_frame([&] {
    in.begin_frame();
    if (frame == 3) {
      b.on_key(GLFW_KEY_LEFT_CONTROL, 0, GLFW_PRESS, 0);
      press_and_release(b, GLFW_KEY_END, GLFW_MOD_CONTROL);
      b.on_key(GLFW_KEY_A, 0, GLFW_PRESS, GLFW_MOD_CONTROL);
      b.on_key(GLFW_KEY_LEFT_CONTROL, 0, GLFW_RELEASE, GLFW_MOD_CONTROL);
      b.on_key(GLFW_KEY_A, 0, GLFW_RELEASE, 0);
      type_into(b, GLFW_KEY_X, 'x');
    }
    b.release_into(in, toolkit_has_queued_keys());
    deliver_to_imgui(in);
  });
  h.run(30, [&] {
    static char buf[32] = "needle";
    if (frame == 0) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##query", buf, sizeof buf);
    field_text = buf;
    ++frame;
  });
  EXPECT_EQ(field_text, "x");
  EXPECT_TRUE(b.empty());
}

}  // namespace
}  // namespace drav::app
