/*
 * Follows a shortcut from text to effect: stored text is parsed into a KeyChord, a user's entry
 * takes the place of the registry's defaults, and the chords that result are matched against one
 * frame's key events. Many tests pass a settings::Keybindings map in by hand, while the store
 * tests go through the settings file in a temporary home. The log sink and the settings store are
 * shared by the whole process, so the fixtures that read log lines reset them around each test.
 * Counts and texts are compared exactly, so a change to the registry, the aliases or the log
 * format shows up here.
 */
#include "app/window/keybindings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

// The flags come in the order ctrl, shift, alt, control. ctrl and control are separate flags of
// the chord: text keeps them apart, but both end up as the Ctrl key when an action's chords are
// resolved.
KeyChord chord(Key k, bool ctrl = false, bool shift = false, bool alt = false, bool control = false) {
  return KeyChord{ctrl, shift, alt, control, k};
}

TEST(Keybindings, ChordGrammar) {
  struct Case {
    const char* text;
    // nullopt means the text is refused as a whole; no part of it is kept.
    std::optional<KeyChord> want;
  };
  // A plus sign is both separator and key: "ctrl++" is Ctrl with Plus, "ctrl+" has no key, and
  // "ctrl++A" has an empty piece in the middle. Modifiers are trimmed and read in any case, and
  // command and meta both set ctrl, so "command+option+meta+x" is ctrl+alt+X. Named keys are
  // stricter: "PageUp" is read, "pageup" is not. Several names share one key, such as Numpad7 and
  // 7.
  const Case cases[] = {
      {"ctrl++", chord(Key::Plus, true)},
      {"ctrl+", std::nullopt},
      {"+", std::nullopt},
      {"++", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"page up", std::nullopt},
      {"ctrl+pageup", std::nullopt},
      {"ctrl+PageUp", chord(Key::PageUp, true)},
      {"  Ctrl + SHIFT + k ", chord(Key::K, true, true)},
      {"ctrl+shift+P", chord(Key::P, true, true)},
      {"control+shift+Tab", chord(Key::Tab, false, true, false, true)},
      {"command+option+meta+x", chord(Key::X, true, false, true)},
      {"ctrl+ctrl+A", chord(Key::A, true)},
      {"hyper+A", std::nullopt},
      {"ctrl++A", std::nullopt},
      {"F3", chord(Key::F3)},
      {"f35", chord(Key::F35)},
      {"Escape", chord(Key::Escape)},
      {"ctrl+Esc", chord(Key::Escape, true)},
      {"shift+alt+Enter", chord(Key::Enter, false, true, true)},
      {"ctrl+Return", chord(Key::Enter, true)},
      {"ctrl+-", chord(Key::Minus, true)},
      {"ctrl+\u2212", chord(Key::Minus, true)},
      {"ctrl+=", chord(Key::Equals, true)},
      {"ctrl+NumpadEqual", chord(Key::Equals, true)},
      {"ctrl+Numpad7", chord(Key::Num7, true)},
      {"ctrl+Digit0", chord(Key::Num0, true)},
      {"ctrl+ArrowUp", chord(Key::Up, true)},
      {"ctrl+\u23F6", chord(Key::Up, true)},
      {"ctrl+'", chord(Key::Quote, true)},
      {"ctrl+Grave", chord(Key::Backtick, true)},
      {"ctrl+shift+\\", chord(Key::Backslash, true, true)},
      {"ctrl+Help", chord(Key::Insert, true)},
      {"ctrl+ ", std::nullopt},  // the key piece trims to nothing
      {"ctrl+Copy", chord(Key::Copy, true)},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_key_chord(c.text), c.want) << '"' << c.text << '"';
}

TEST(Keybindings, ChordDisplayAndStoredText) {
  using V = std::vector<std::string>;
  // The display spelling differs from the stored one: "Pagedown" here, "PageDown" in the text that
  // has to parse again.
  EXPECT_EQ(format_key_chord(chord(Key::PageDown, true, true)), (V{"Ctrl", "Shift", "Pagedown"}));
  // With both ctrl and control set, the display shows a single Ctrl.
  EXPECT_EQ(format_key_chord(chord(Key::Enter, false, false, true, true)), (V{"Ctrl", "Alt", "\u21B5"}));
  EXPECT_EQ(format_key_chord(chord(Key::Minus, true)), (V{"Ctrl", "\u2212"}));
  EXPECT_EQ(format_key_chord(chord(Key::Quote, true)), (V{"Ctrl", "Quote"}));
  EXPECT_EQ(format_key_chord(chord(Key::Escape)), (V{"ESC"}));
  EXPECT_EQ(chord_to_text(chord(Key::PageDown, true, true)), "ctrl+shift+PageDown");
  // The stored text keeps both flags, control first, so that reading it back gives an equal chord.
  EXPECT_EQ(chord_to_text(chord(Key::K, true, false, true, true)), "control+ctrl+alt+K");
  // Every stored text reads back as the chord it came from.
  for (int k = 0; k < kKeyCount; ++k) {
    // The index varies the modifiers along with the key: key 1 gets ctrl alone, key 2 adds shift,
    // key 3 adds alt and key 6 has all three.
    const KeyChord c = chord(Key(k), true, k % 2 == 0, k % 3 == 0);
    EXPECT_EQ(parse_key_chord(chord_to_text(c)), c) << chord_to_text(c);
  }
}

TEST(Keybindings, RegistryAndDefaults) {
  // Both sizes are pinned, so adding or removing a row means changing the number here as well.
  EXPECT_EQ(action_registry().size(), 37u);
  EXPECT_EQ(reference_shortcuts().size(), 139u);
  for (const ActionRow& row : action_registry())
    for (std::string_view text : row.defaults) EXPECT_TRUE(parse_key_chord(text)) << row.id << " " << text;
  const settings::Keybindings none;
  EXPECT_EQ(effective_chords("global_search", none), (std::vector{chord(Key::F, true, true)}));
  // An action can have several default chords, and their order counts: list entries show the first
  // one.
  EXPECT_EQ(effective_chords("activate_next_tab", none),
            (std::vector{chord(Key::PageDown, true), chord(Key::Tab, true)}));
  EXPECT_EQ(effective_chords("open_conversation", none), (std::vector{chord(Key::Y, true, true)}));
  // An action without chords and an unknown id both give an empty list, so callers need no
  // separate check for a bad id.
  EXPECT_TRUE(effective_chords("check_for_updates", none).empty());
  EXPECT_TRUE(effective_chords("no_such_action", none).empty());
  EXPECT_EQ(find_action("switch_to_tab_3")->label, "Switch to 3rd Tab");
  EXPECT_EQ(action_id_for_label("Close Pane"), "close_current_session");
  EXPECT_EQ(action_id_for_label("Close Window"), std::nullopt);
}

class KeybindingsLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting first drops whatever an earlier test left in the sink before the log is opened
    // under this test's home.
    core::reset_log_sink_for_tests();
    core::open_debug_log(home_.data_home() / "drav");
  }
  void TearDown() override { core::reset_log_sink_for_tests(); }
  // Reads the log from its start on each call, so the result holds every matching line since
  // SetUp, not just the new ones. If the log can't be opened, the result is empty.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    std::ifstream in(home_.data_home() / "drav" / "support.log");
    for (std::string line; std::getline(in, line);)
      if (line.find("keybinding_ignored") != std::string::npos) out.push_back(line);
    return out;
  }
  drav::test::TempHome home_;
};

TEST_F(KeybindingsLog, UserEntriesReplaceUnbindOrAreReportedOnce) {
  settings::Keybindings b;
  // A blank entry is a choice, not a mistake: it unbinds the action and writes no line, which the
  // exact comparison of events() below also checks.
  b["toggle_command_palette"] = "  ";
  EXPECT_TRUE(effective_chords("toggle_command_palette", b).empty());
  b["toggle_command_palette"] = "not a chord (palette)";
  // A bad entry falls back to the defaults on every call, but three calls leave one line in the
  // log.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(effective_chords("toggle_command_palette", b), (std::vector{chord(Key::P, true, true)}));
  // The raw string needs its own delimiter, because the chord's text contains a closing
  // parenthesis followed by a quote, which would end a plain one.
  EXPECT_EQ(events(), (std::vector<std::string>{
                          R"x({"event":"keybinding_ignored","reason":"not_a_chord","action":"toggle_command_palette","chord":"not a chord (palette)"})x"}));
  // A valid entry replaces both defaults of this action rather than adding to them, and its
  // control comes back as ctrl.
  b["activate_next_tab"] = "control+alt+N";
  EXPECT_EQ(effective_chords("activate_next_tab", b), (std::vector{chord(Key::N, true, false, true)}));
}

TEST_F(KeybindingsLog, SettingsValueShapes) {
  struct Case {
    const char* json;
    settings::Keybindings want;
    std::vector<std::string> reasons;
  };
  // Each reason is pasted between the line's fixed start and its closing quote and brace. That is
  // why the first one carries the action and chord fields too, and stops before the last quote.
  const Case cases[] = {
      {R"({"open_new_tab":"ctrl+alt+T","close_window":7})", {{"open_new_tab", "ctrl+alt+T"}},
       {R"(not_a_string","action":"close_window","chord":"7)"}},
      {R"(["ctrl+T"])", {}, {"not_an_object"}},
      {"null", {}, {}},
      {R"({"open_new_tab":"","unknown_action":"ctrl+K"})", {{"open_new_tab", ""}, {"unknown_action", "ctrl+K"}}, {}},
  };
  // The log grows across the cases, so each one looks only past the lines already seen: the first
  // two add one line each, the last two none.
  std::size_t seen = 0;
  for (const Case& c : cases) {
    auto got = settings::keybindings_from_json(std::string_view(c.json));
    ASSERT_TRUE(got) << c.json;
    EXPECT_EQ(*got, c.want) << c.json;
    const auto lines = events();
    ASSERT_EQ(lines.size(), seen + c.reasons.size()) << c.json;
    for (std::size_t i = 0; i < c.reasons.size(); ++i)
      EXPECT_EQ(lines[seen + i], R"({"event":"keybinding_ignored","reason":")" + c.reasons[i] + "\"}");
    seen = lines.size();
  }
  // Only text that is not JSON gives no result. A wrong shape still gives a map, holding whatever
  // entries could be used.
  EXPECT_FALSE(settings::keybindings_from_json(std::string_view("{\"a\":")));
  EXPECT_TRUE(effective_chords("open_new_tab", {{"open_new_tab", ""}}).empty());
}

// Bad entries in the user's settings file, read by the settings store and resolved as the
// window resolves its chords: each one's line names the entry's action and its text, cut to 80
// characters and kept a JSON string.
class KeybindingWarnings : public KeybindingsLog {
 protected:
  // This override hides the base's TearDown, so it has to call it; otherwise the log sink would
  // stay on this test's folder.
  void TearDown() override {
    settings::testing::reset_settings_store();
    KeybindingsLog::TearDown();
  }
};

TEST_F(KeybindingWarnings, EachBadEntrysLineNamesItsActionAndChord) {
  auto umlauts = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\u00e4";  // two bytes each
    return s;
  };
  struct Entry {
    std::string action;
    json::Value value;
    std::string reason, chord;  // as the line should name them
  };
  // The second entry shows that the cut counts characters, not bytes: "ctrl+" takes 5 of the 80,
  // leaving 75 umlauts, 155 bytes in all. A cut at 80 bytes would fall inside an umlaut. The third
  // entry holds quotes and a line break, which would split the log line if written unescaped. The
  // last is not a string, so its line shows the value as JSON.
  const std::vector<Entry> entries = {
      {"open_new_tab", "ctrl+shift+Banana", "not_a_chord", "ctrl+shift+Banana"},
      {"close_current_session", "ctrl+" + umlauts(100), "not_a_chord", "ctrl+" + umlauts(75)},
      {"toggle_command_palette", "x\"},{\"event\":\"injected\"}\n{\"event\":\"injected\"", "not_a_chord",
       "x\"},{\"event\":\"injected\"}\n{\"event\":\"injected\""},
      {"activate_next_tab", "alt+", "not_a_chord", "alt+"},
      {"open_settings", json::Value::array({"ctrl+K"}), "not_a_string", R"(["ctrl+K"])"},
  };
  settings::testing::reset_settings_store();
  json::Value file = json::Value::object();
  file["agent_first"] = false;
  for (const Entry& e : entries) file["keybindings"][e.action] = e.value;
  const auto path = settings::settings_file_path(settings::default_settings());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the first lookup reads it.
  std::ofstream(path, std::ios::trunc) << file.dump();
  for (const Entry& e : entries) resolve_keybinding(e.action);

  const std::vector<std::string> lines = events();
  ASSERT_EQ(lines.size(), entries.size()) << ::testing::PrintToString(lines);
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.action);
    // Lines are found by action, since their order is not part of the check. Parsing without
    // exceptions turns a broken line into a non-object, which is skipped.
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      const json::Value v = json::Value::parse(l, nullptr, false);
      return v.is_object() && v.value("action", "") == e.action;
    });
    ASSERT_NE(line, lines.end()) << ::testing::PrintToString(lines);
    const json::Value v = json::Value::parse(*line);
    // Exactly event, reason, action and chord: a field that slipped out of an entry's text would
    // raise the count.
    EXPECT_EQ(v.size(), 4u) << *line;
    EXPECT_EQ(v["event"], "keybinding_ignored");
    EXPECT_EQ(v["reason"], e.reason);
    EXPECT_EQ(v["chord"], e.chord);
  }
}

TEST(Keybindings, MatchingFoldsShiftedPunctuationAndComparesModifiers) {
  const std::vector<KeyChord> review = effective_chords("open_code_review", {});
  FrameInput in;
  // The modifiers are in the order ctrl, shift, alt. The same chords match this press as Plus and
  // a later one as Equals, so it doesn't matter which of the two the key is reported as.
  in.push_key_press(Key::Plus, {true, true, false});
  EXPECT_TRUE(shortcut_peek(in, review));
  // Starting a new frame drops the earlier events, so each check sees only its own.
  in.begin_frame();
  in.push_key_press(Key::Equals, {true, false, false});  // Shift missing
  EXPECT_FALSE(shortcut_peek(in, review));
  in.begin_frame();
  in.push_key_release(Key::Equals, {true, true, false});  // releases never match
  EXPECT_FALSE(shortcut_peek(in, review));
  in.begin_frame();
  in.push_key_press(Key::Equals, {true, true, false}, true);  // repeats do
  EXPECT_TRUE(shortcut_peek(in, review));
  // A control+ default matches the Ctrl key.
  in.begin_frame();
  in.push_key_press(Key::Tab, {true, false, false});
  EXPECT_TRUE(shortcut_peek(in, effective_chords("activate_next_tab", {})));
}

TEST(Keybindings, PressedRemovesEveryMatchingPressAndPeekNone) {
  const std::vector<KeyChord> t = effective_chords("open_new_tab", {});
  FrameInput in;
  in.push_key_press(Key::T, {true, true, false});
  in.push_text("x");
  in.push_key_press(Key::T, {true, true, false});
  in.push_key_release(Key::T, {true, true, false});
  EXPECT_TRUE(shortcut_peek(in, t));
  EXPECT_EQ(in.events().size(), 4u);
  // Both T presses go in one call, so a second press in the same frame can't run the action again.
  // The text and the release stay for other readers.
  EXPECT_TRUE(shortcut_pressed(in, t));
  ASSERT_EQ(in.events().size(), 2u);
  EXPECT_EQ(in.events()[0].kind, InputEventKind::Text);
  EXPECT_FALSE(in.events()[1].pressed);
  EXPECT_FALSE(shortcut_pressed(in, t));
  // An unbound action has an empty list, which matches nothing.
  EXPECT_FALSE(shortcut_pressed(in, std::vector<KeyChord>{}));
}

TEST(Keybindings, Capture) {
  struct Case {
    const char* name;
    Key key;
    KeyMods mods;
    bool cancelled;
    std::optional<KeyChord> captured;
    bool rejected;
  };
  // A chord needs Ctrl or Alt, or a function key: Shift alone would take an ordinary capital
  // letter. Escape alone cancels, so it can be captured only with a modifier.
  const Case cases[] = {
      {"shift+K", Key::K, {false, true, false}, false, std::nullopt, true},
      {"K", Key::K, {}, false, std::nullopt, true},
      {"F5", Key::F5, {}, false, chord(Key::F5), false},
      {"Escape", Key::Escape, {}, true, std::nullopt, false},
      {"ctrl+Escape", Key::Escape, {true, false, false}, false, chord(Key::Escape, true), false},
      {"alt+shift+K", Key::K, {false, true, true}, false, chord(Key::K, false, true, true), false},
  };
  for (const Case& c : cases) {
    std::vector<InputEvent> events;
    FrameInput in;
    in.push_text("a");
    in.push_key_press(c.key, c.mods);
    in.push_key_release(c.key, c.mods);
    events = in.events();
    CaptureResult r;
    capture_key_chord(events, r);
    EXPECT_EQ(r.cancelled, c.cancelled) << c.name;
    EXPECT_EQ(r.captured, c.captured) << c.name;
    EXPECT_EQ(r.rejected, c.rejected) << c.name;
    // The press and the release are both taken out, whatever the outcome, so neither reaches
    // another reader; text is left alone.
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].kind, InputEventKind::Text);
  }
  // A later press overrides an earlier one's outcome.
  FrameInput in;
  in.push_key_press(Key::K, {});
  in.push_key_press(Key::K, {true, false, false});
  std::vector<InputEvent> events = in.events();
  CaptureResult r;
  capture_key_chord(events, r);
  EXPECT_EQ(r.captured, chord(Key::K, true));
}

TEST(Keybindings, StoringAndUsageMap) {
  settings::Keybindings b;
  set_keybinding_in(b, "open_new_tab", chord(Key::PageDown, true, true, false, true));
  EXPECT_EQ(b.at("open_new_tab"), "control+ctrl+shift+PageDown");
  EXPECT_EQ(effective_chords("open_new_tab", b), (std::vector{chord(Key::PageDown, true, true)}));
  // Clearing stores an empty text, which keeps the action unbound. Only a reset erases the entry
  // and brings the defaults back, and it returns whether there was one to erase.
  set_keybinding_in(b, "open_new_tab", std::nullopt);
  EXPECT_EQ(b.at("open_new_tab"), "");
  EXPECT_TRUE(reset_keybinding_in(b, "open_new_tab"));
  EXPECT_FALSE(reset_keybinding_in(b, "open_new_tab"));

  const ChordUsageMap map = chord_usage_map(std::nullopt, {});
  // Actions are listed by id, reference shortcuts by their label, with the action first.
  EXPECT_EQ(map.at(chord(Key::W, true, true)),
            (std::vector<std::string>{"close_current_session", "Close", "Close Focused Panel"}));
  // The pending chord stands in for its action's chords.
  const ChordUsageMap pending =
      chord_usage_map(std::pair{std::string("close_current_session"), chord(Key::Q, true)}, {});
  // Only the action's own claim on Ctrl+Shift+W goes away; the reference shortcuts on that chord
  // stay listed.
  EXPECT_EQ(pending.at(chord(Key::W, true, true)), (std::vector<std::string>{"Close", "Close Focused Panel"}));
  EXPECT_EQ(pending.at(chord(Key::Q, true)), (std::vector<std::string>{"close_current_session"}));
  // Reference chords are not normalised and unparsable ones never appear.
  EXPECT_EQ(map.at(chord(Key::R, true)), (std::vector<std::string>{"Close All Tabs", "Close Saved Tabs", "Command Search"}));
}

TEST(Keybindings, ShortcutTextOfListEntries) {
  using V = std::vector<std::string>;
  const std::string_view glyphs[] = {"\u2318", "\u21E7", "\u2325", "\u21E5", "K"};
  EXPECT_EQ(action_shortcut_text("Some Command", glyphs, {}), (V{"Ctrl", "Shift", "Alt", "Tab", "K"}));
  // "Next Tab" is the label of an action, so the glyphs passed in are ignored and the first of its
  // chords is shown.
  EXPECT_EQ(action_shortcut_text("Next Tab", glyphs, {}), (V{"Ctrl", "Pagedown"}));
  // Once unbound, it shows nothing, rather than falling back to the glyphs.
  EXPECT_EQ(action_shortcut_text("Next Tab", glyphs, {{"activate_next_tab", ""}}), V{});
}

class KeybindingsStore : public drav::test::TempHomeTest {};

TEST_F(KeybindingsStore, SetAndResetGoThroughTheSettingsFile) {
  set_keybinding("split_pane_right", chord(Key::R, true, false, true));
  EXPECT_EQ(settings::settings_snapshot()->keybindings.at("split_pane_right"), "ctrl+alt+R");
  EXPECT_EQ(resolve_keybinding("split_pane_right"), (std::vector{chord(Key::R, true, false, true)}));
  // Read without a flush by the caller, so the change has to be visible in the file as soon as
  // set_keybinding has returned.
  EXPECT_EQ(settings::load_settings_file().keybindings.at("split_pane_right"), "ctrl+alt+R");
  reset_keybinding("split_pane_right");
  EXPECT_EQ(resolve_keybinding("split_pane_right"), (std::vector{chord(Key::D, true, true)}));
}

// Another part of the window changing the settings while shortcuts are set and reset: every
// change of both is in the record and the file at the end.
TEST_F(KeybindingsStore, KeybindingAndOtherSettingsCommitsAtOnceAreAllKept) {
  constexpr int kRounds = 150;
  std::thread others([] {
    // Each round adds a key of its own, so a single lost update leaves fewer than 150 entries.
    for (int i = 0; i < kRounds; ++i)
      settings::update_settings([i](settings::DravSettings& s) { s.connector_consent["c" + std::to_string(i)] = 1; });
  });
  for (int i = 0; i < kRounds; ++i) {
    // The last round is 149, an odd number, so R is the key that must remain. open_new_tab is set
    // and reset in every round and must leave no entry.
    set_keybinding("split_pane_right", chord(i % 2 ? Key::R : Key::L, true, false, true));
    set_keybinding("open_new_tab", chord(Key::T, true, true));
    reset_keybinding("open_new_tab");
  }
  // Joining comes before the flush, so no update can arrive after it and be missing from the file.
  others.join();
  settings::flush_settings_writes();
  for (const settings::DravSettings& s : {*settings::settings_snapshot(), settings::load_settings_file()}) {
    EXPECT_EQ(s.connector_consent.size(), static_cast<std::size_t>(kRounds));
    EXPECT_EQ(s.keybindings, (settings::Keybindings{{"split_pane_right", "ctrl+alt+R"}}));
  }
}

}  // namespace
}  // namespace drav::app
