// The Keyboard shortcuts page: the search rules over the three tables, the table's stripe and
// panels, the chord capture from the stashed key events, and Save, Clear and Default.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>

#include "app/settings_view/mod.h"
#include "app/settings_view/shortcuts_page.h"
#include "app/settings_view/widgets.h"
#include "app/window/toasts.h"
#include "drav/core/unicode.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using State = ShortcutCapture::State;

// Runs the page's own match rule over the built-in table and keeps that table's order, so the
// expected lists below check the order as well as the names.
std::vector<std::string> builtin_names(std::string_view query) {
  std::vector<std::string> out;
  for (const auto& b : builtin_shortcuts())
    if (reference_row_matches(query, b)) out.emplace_back(b.name);
  return out;
}

TEST(ShortcutSearch, QueriesOverLabelsAndChordWords) {
  // An empty query lists every row, so the exact count changes whenever a shortcut is added to or
  // dropped from the tables behind it.
  const auto all = sorted_shortcut_rows("");
  EXPECT_EQ(all.size(), 176u);
  // Neighbours are compared in lower case, because the sort ignores case; "less or equal" lets two
  // rows share a label. The loop starts at 1 since it looks back one row.
  for (std::size_t i = 1; i < all.size(); ++i)
    EXPECT_LE(core::to_lower(all[i - 1].label), core::to_lower(all[i].label)) << all[i].label;
  EXPECT_EQ(builtin_names(""), (std::vector<std::string>{"Show Prompt Commands", "Help", "Send Task to the Cloud",
                                                         "New Line in a Prompt", "Back to the Terminal"}));
  // Chord words are joined by spaces: "ctrl shift" finds chords, "ctrl+shift" nothing.
  const auto words = sorted_shortcut_rows("ctrl shift");
  // A lower bound keeps the loop below from passing on an empty or nearly empty list.
  EXPECT_GT(words.size(), 20u);
  for (const auto& r : words) {
    const auto chord = shortcut_row_chord(r);
    // The row must have a chord before it is dereferenced, and a hit by label alone would fail
    // here too: both words have to come from the chord.
    ASSERT_TRUE(chord) << r.label;
    EXPECT_TRUE(chord->ctrl && chord->shift) << r.label;
  }
  EXPECT_TRUE(sorted_shortcut_rows("ctrl+shift").empty());
  EXPECT_TRUE(builtin_names("ctrl+shift").empty());
  // "cheat" finds the action, never the built-in it covers.
  const auto cheat = sorted_shortcut_rows("cheat");
  ASSERT_EQ(cheat.size(), 1u);
  EXPECT_EQ(cheat[0].label, "Keyboard Shortcuts Cheat Sheet");
  EXPECT_TRUE(builtin_names("cheat").empty());
  EXPECT_TRUE(sorted_shortcut_rows("zzz").empty());
  EXPECT_TRUE(builtin_names("zzz").empty());
  EXPECT_EQ(builtin_names("terminal"), (std::vector<std::string>{"Back to the Terminal"}));
}

// The built-ins are searched by the rows' rule: the name, else the caps written out as words
// joined by single spaces (⇧ read as "shift"), so a query finds a row and a built-in alike.
TEST(ShortcutSearch, BuiltInsFollowTheRowsRule) {
  const std::vector<std::string> none;
  struct Case {
    // The query goes to both searches; the expected built-ins are listed in table order, as
    // "prompt" shows with two hits.
    const char* query;
    std::vector<std::string> builtins;
    const char* some_row;  // a row label the same query lists, or nothing
  };
  const Case cases[] = {
      {"shift", {"New Line in a Prompt"}, "Toggle Command Palette"},
      {"shift ↵", {"New Line in a Prompt"}, nullptr},
      {"shift+↵", none, nullptr},
      {"esc", {"Back to the Terminal"}, "De-Select Shell Commands"},
      {"?", {"Help"}, nullptr},
      {"prompt", {"Show Prompt Commands", "New Line in a Prompt"}, nullptr},
      {"palette", none, "Toggle Command Palette"},
      {"ctrl shift p", none, "Toggle Command Palette"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(builtin_names(c.query), c.builtins);
    // A null row label skips the check and says nothing about the rows: "?" may or may not list
    // some.
    if (!c.some_row) continue;
    const auto rows = sorted_shortcut_rows(c.query);
    EXPECT_TRUE(std::ranges::any_of(rows, [&](const ShortcutRow& r) { return r.label == c.some_row; }));
  }
  // The empty query matches the five built-ins of the table, yet an entry made up here is refused,
  // so the match also depends on the entry belonging to the page.
  const BuiltinShortcut foreign{"Not on the Page", {"?"}, 1};
  EXPECT_FALSE(reference_row_matches("", foreign));
}

TEST(ShortcutTable, NineteenRowsWorkWhereverYouType) {
  int n = 0;
  // The answer is added as a number, so a row that works wherever you type counts one and any
  // other row counts nothing.
  for (const auto& r : reference_shortcuts()) n += works_wherever_you_type(r.name);
  EXPECT_EQ(n, 19);
  EXPECT_EQ(reference_shortcuts().size(), 139u);
}

TEST(ShortcutCapture, ReadsChordsAndRefusesPlainKeys) {
  struct Case {
    // The key and its modifiers go in; the last three flags say which single outcome is expected.
    // Ctrl+K, Alt+P and a bare F5 are recorded, K, Shift+K and Enter ask for a modifier, and
    // Escape cancels. Shift alone does not count as a modifier.
    Key key;
    bool ctrl, shift, alt;
    bool recorded, needs_modifier, cancel;
  };
  const Case cases[] = {
      {Key::K, true, false, false, true, false, false},   {Key::F5, false, false, false, true, false, false},
      {Key::K, false, false, false, false, true, false},  {Key::K, false, true, false, false, true, false},
      {Key::Escape, false, false, false, false, false, true}, {Key::Enter, false, false, false, false, true, false},
      {Key::P, false, false, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.key));
    InputEvent e;
    e.kind = InputEventKind::Key;
    e.key = c.key;
    e.pressed = true;
    e.mods.ctrl = c.ctrl, e.mods.shift = c.shift, e.mods.alt = c.alt;
    // The release travels in the same batch. It has to be consumed with the press, as the check
    // for an empty list shows, and must not undo or repeat the press's outcome.
    InputEvent release = e;
    release.pressed = false;
    std::vector<InputEvent> events{e, release};
    // Both flags start false and the chord starts empty, so a value that the call leaves alone
    // reads as "did not happen".
    bool cancel = false, needs = false;
    std::optional<KeyChord> chord;
    read_captured_chord(events, cancel, chord, needs);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(chord.has_value(), c.recorded);
    // The guard keeps the dereference valid when an expected chord is missing; the check above has
    // already reported that case.
    if (chord) {
      EXPECT_EQ(*chord, (KeyChord{c.ctrl, c.shift, c.alt, false, c.key}));
    }
    EXPECT_EQ(needs, c.needs_modifier);
    EXPECT_EQ(cancel, c.cancel);
  }
}

class ShortcutPage : public test::TempHomeTest {
 protected:
  // The display is larger than the 1000 by 780 window drawn below, so the whole window lies on
  // screen and can be clicked.
  test::UiHarness h{test::HarnessOptions{1280, 800, 1.0f / 60.0f, false}};
  ui::RecordingPainter rec;
  // Holds the last action the window returned and is not reset between runs, so an empty value
  // means that no frame so far has asked for anything.
  std::optional<SettingsAction> action;
  SettingsView v = new_settings_view();
  // A one-shot request: the next frame takes it and sets it back to false, so one Escape reaches a
  // single frame even when several are run.
  bool escape = false;

  // Opens the view on the shortcuts page and throws away toasts left by earlier tests in the
  // process, since the tests compare whole toast lists.
  void SetUp() override {
    v.page = SettingsPage::KeyboardShortcuts;
    (void)take_toasts();
  }
  void run(int frames = 1) {
    h.run(frames, [&] {
      // Cleared at the start of each frame, so after a run of several frames the recording holds
      // the shapes of the last one, and the text lookups see just that state.
      rec.clear();
      SettingsPainterOverride o(&rec);
      if (auto a = show_settings_window({{0, 0}, {1000, 780}}, v, std::exchange(escape, false))) action = std::move(a);
    });
  }
  // Finds the first text drawn in the last frame that equals the argument in full. It returns a
  // copy, so the result outlives the next clear of the recording.
  std::optional<ui::TextShape> text(std::string_view s) const {
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text == s) return t;
    return std::nullopt;
  }
  // Matches on the beginning, for lines whose end varies, such as the list of conflicting names;
  // the caller then checks the full text.
  std::optional<ui::TextShape> text_starting(std::string_view s) const {
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text.starts_with(s)) return t;
    return std::nullopt;
  }
  // Clicks where the text was last drawn, so the text must be in the latest frame. The frames
  // afterwards let the page take in the click and redraw. A failed assertion leaves this helper,
  // not the calling test.
  void click_text(std::string_view s) {
    const auto t = text(s);
    ASSERT_TRUE(t) << s;
    h.click(t->anchor.x, t->anchor.y);
    run(4);
  }
  // Keys as the frame loop stashes them: pushed to the frame's input, then taken out.
  void press(Key key, bool ctrl = false, bool shift = false) {
    FrameInput input;
    InputEvent e;
    e.kind = InputEventKind::Key;
    e.key = key;
    e.pressed = true;
    e.mods.ctrl = ctrl, e.mods.shift = shift;
    input.push(e);
    InputEvent t;
    t.kind = InputEventKind::Text;
    t.text = "k";
    // A key held with Ctrl types no text, so the text event accompanies just the other presses.
    // Its content is a fixed "k" because the capture has to swallow it whatever it says.
    if (!ctrl) input.push(t);
    // The paste is the control: it is not a key or typed text, so the capture must leave it in the
    // input.
    InputEvent other;
    other.kind = InputEventKind::Paste;
    other.text = "kept";
    input.push(other);
    take_shortcut_capture_keys(&v, input);
    // Only the paste is left for the rest of the window.
    ASSERT_EQ(input.events().size(), 1u);
    EXPECT_EQ(input.events()[0].kind, InputEventKind::Paste);
    run(2);
  }
  std::string binding(std::string_view id) {
    const auto& b = settings::settings_snapshot()->keybindings;
    const auto it = b.find(std::string(id));
    return it == b.end() ? "<none>" : it->second;
  }
};

TEST_F(ShortcutPage, RecordSaveClearAndDefault) {
  v.shortcuts = std::make_shared<ShortcutsPageState>();
  // The state is made before the first frame so the search can be preset. The query narrows the
  // list, which brings the wanted row into view to be clicked.
  v.shortcuts->search = "check for updates";
  run(3);
  click_text("Check for Updates");
  ASSERT_EQ(v.shortcuts->capture.state, State::Waiting);
  EXPECT_TRUE(text("Press new keyboard shortcut"));
  // Keys typed while waiting never reach the search field.
  press(Key::K);
  EXPECT_EQ(v.shortcuts->search, "check for updates");
  EXPECT_EQ(v.shortcuts->capture.state, State::Waiting);
  // Comparing the whole list shows that one refused press gives one toast, although a text event
  // came with the key.
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"A shortcut needs Ctrl or Alt \u2014 or an F-key. That key is for typing."}));
  // Shift is not enough: Shift+K is refused like a bare K and the capture goes on waiting.
  press(Key::K, false, true);
  EXPECT_EQ(v.shortcuts->capture.state, State::Waiting);
  // A function key is accepted without a modifier and ends the waiting.
  press(Key::F5);
  EXPECT_EQ(v.shortcuts->capture.state, State::Chord);
  // Ctrl+L takes the place of the recorded F5, so a capture that already holds a chord still reads
  // keys.
  press(Key::L, true);
  ASSERT_EQ(v.shortcuts->capture.state, State::Chord);
  run(2);
  // Ctrl+L is the reference row Clear Screen's.
  const auto conflict = text_starting("This shortcut conflicts with other keybinds (");
  ASSERT_TRUE(conflict);
  EXPECT_EQ(conflict->text, "This shortcut conflicts with other keybinds (Clear Screen)");
  // A later press replaces the chord; two reference rows claim Ctrl+K, in table order.
  press(Key::K, true);
  const auto second = text_starting("This shortcut conflicts with other keybinds (");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->text, "This shortcut conflicts with other keybinds (Create or Edit Link, Cut All Right)");
  (void)take_toasts();
  click_text("Save");
  EXPECT_EQ(v.shortcuts->capture.state, State::Idle);
  // The stored form is "ctrl+K", while the toast and the keycaps show the parts separately. The
  // conflict named above did not prevent the save.
  EXPECT_EQ(binding("check_for_updates"), "ctrl+K");
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"Check for Updates: Ctrl K"}));
  // Text is matched in full, so this finds a keycap holding just "K" and not a label with that
  // letter in it.
  EXPECT_TRUE(text("K"));

  // Clear, then Save: an empty binding and no keycaps.
  click_text("Check for Updates");
  click_text("Clear");
  // Clear is a state of its own, distinct from Waiting: Save acts on it and writes an empty
  // binding, whereas Save while waiting writes nothing.
  EXPECT_EQ(v.shortcuts->capture.state, State::NoShortcut);
  click_text("Save");
  EXPECT_EQ(binding("check_for_updates"), "");
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"Check for Updates has no shortcut now"}));
  EXPECT_FALSE(text("K"));

  // Default removes the user's entry even with a chord recorded.
  click_text("Check for Updates");
  // Ctrl+J is recorded first to show that Default drops it; otherwise the entry would read
  // "ctrl+J" afterwards.
  press(Key::J, true);
  click_text("Default");
  EXPECT_EQ(binding("check_for_updates"), "<none>");
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"Check for Updates is back to its default keys"}));
  EXPECT_EQ(v.shortcuts->capture.state, State::Idle);

  // Save while waiting only closes.
  click_text("Check for Updates");
  click_text("Save");
  // The missing entry stays missing. An empty string here would mean that Save had switched the
  // shortcut off without a key being pressed.
  EXPECT_EQ(binding("check_for_updates"), "<none>");
  EXPECT_TRUE(take_toasts().empty());
  EXPECT_EQ(v.shortcuts->capture.state, State::Idle);
}

TEST_F(ShortcutPage, EscapeCancelsTheCaptureAndTheWindowStays) {
  v.shortcuts = std::make_shared<ShortcutsPageState>();
  v.shortcuts->search = "check for updates";
  run(3);
  click_text("Check for Updates");
  press(Key::K, true);
  // An Escape the window itself sees while the capture runs does not close it either.
  escape = true;
  run(2);
  // Nothing has been returned since the test began, so the Escape given to the window was held
  // back while the capture was open.
  EXPECT_FALSE(action);
  EXPECT_EQ(v.shortcuts->capture.state, State::Chord);
  // This Escape comes through the captured keys, the route that does cancel. The recorded Ctrl+K
  // is dropped with it, so no binding appears.
  press(Key::Escape);
  EXPECT_EQ(v.shortcuts->capture.state, State::Idle);
  EXPECT_FALSE(action);
  EXPECT_EQ(binding("check_for_updates"), "<none>");
}

TEST_F(ShortcutPage, ReferenceNoteAndNoMatchLineAndStripe) {
  v.shortcuts = std::make_shared<ShortcutsPageState>();
  // The spaces are trimmed before the query is shown, but its case is kept: "  ZZZ " is quoted as
  // "ZZZ", not "zzz".
  v.shortcuts->search = "  ZZZ ";
  run(3);
  EXPECT_TRUE(text("No shortcut matches \u201cZZZ\u201d."));
  v.shortcuts->search = "undo";
  run(3);
  click_text("Undo");
  EXPECT_TRUE(text("Works wherever you type"));
  // A note reads no keys.
  FrameInput input;
  // Ctrl+K would be recorded by an open capture, so finding it still in the input shows that the
  // note leaves keys to the rest of the window.
  InputEvent e;
  e.kind = InputEventKind::Key;
  e.key = Key::K;
  e.pressed = true;
  e.mods.ctrl = true;
  input.push(e);
  take_shortcut_capture_keys(&v, input);
  EXPECT_EQ(input.events().size(), 1u);
  click_text("Close");
  EXPECT_EQ(v.shortcuts->capture.state, State::Idle);
  // The stripe runs on from the rows into the built-ins.
  v.shortcuts->search = "terminal";
  run(3);
  // One built-in matches "terminal", so its index in the joined list equals the number of rows
  // above it. With 4 rows it has index 4, which is even and striped; with 5 it is not.
  const std::size_t rows = sorted_shortcut_rows("terminal").size();
  const auto back = text("Back to the Terminal");
  ASSERT_TRUE(back);
  bool striped = false;
  // A stripe is recognised by its fill and its row height, and it counts when it spans the height
  // at which the label was drawn.
  for (const auto& r : rec.all<ui::RectShape>())
    if (r.fill == ui::rgb(17, 17, 17) && r.rect.height() == 48 && r.rect.min.y < back->anchor.y &&
        r.rect.max.y > back->anchor.y)
      striped = true;
  EXPECT_EQ(striped, rows % 2 == 0);
}

TEST_F(ShortcutPage, ABindingSurvivesALaterSwitchCommit) {
  v.shortcuts = std::make_shared<ShortcutsPageState>();
  v.shortcuts->search = "check for updates";
  run(3);
  click_text("Check for Updates");
  press(Key::K, true);
  click_text("Save");
  ASSERT_EQ(binding("check_for_updates"), "ctrl+K");
  // Then a switch on another page commits the window's copy.
  v.page = SettingsPage::Appearance;
  // Flipping the value guarantees a change whatever the default is. The window's copy was taken
  // before the binding was saved, so committing it must not bring the older key bindings back.
  v.settings.dim_inactive_panes = !v.settings.dim_inactive_panes;
  commit_settings_view(v);
  // The pending writes are finished before the checks, so both values below are read after the
  // commit has gone through.
  settings::flush_settings_writes();
  EXPECT_EQ(binding("check_for_updates"), "ctrl+K");
  // Shows that the commit took effect; without this, the binding would also survive a commit that
  // did nothing.
  EXPECT_EQ(settings::settings_snapshot()->dim_inactive_panes, v.settings.dim_inactive_panes);
}

}  // namespace
}  // namespace drav::app
