/*
 * Turns shortcut texts, from the user's settings or the built-in table, into chords, then matches
 * those chords against a frame's input, formats them for display and edits the stored entries. An
 * action id is looked up in the user's bindings first and in the registry's defaults after that;
 * parsing and normalizing come before matching or listing. Many lookups come in two forms: one
 * works on bindings or chords handed to it, the other takes a settings snapshot and passes on to
 * the first. The state kept here between calls is the set of unusable entries already logged,
 * which has its own lock.
 */
#include "app/window/keybindings.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "drav/core/log_sink.h"
#include "drav/core/unicode.h"
#include "drav/ui/shortcuts.h"
#include "settings/settings_store.h"

namespace drav::app {
namespace {
using core::ascii_lower;
using core::ascii_upper;

// Built on the first call and not changed afterwards, so the row pointers and the span handed out
// below stay valid while the program runs. Row order matters in two places: chord_usage_map lists
// action ids in this order, and a row's first default is the one action_shortcut_text shows.
const std::vector<ActionRow>& registry() {
  static const std::vector<ActionRow> rows = {
      {"toggle_command_palette", "Toggle Command Palette", {"ctrl+shift+P"}},
      {"keyboard_shortcuts", "Keyboard Shortcuts Cheat Sheet", {"ctrl+/"}},
      {"open_new_tab", "Create New Tab", {"ctrl+shift+T"}},
      {"close_current_session", "Close Current Session", {"ctrl+shift+W"}},
      {"split_pane_right", "Split Pane Right", {"ctrl+shift+D"}},
      {"split_pane_down", "Split Pane Down", {"ctrl+shift+E"}},
      {"activate_next_tab", "Activate Next Tab", {"ctrl+PageDown", "control+Tab"}},
      {"activate_previous_tab", "Activate Previous Tab", {"ctrl+PageUp", "control+shift+Tab"}},
      {"open_code_review", "Open Code Review", {"ctrl+shift+="}},
      {"toggle_tools_panel", "Toggle Tools Panel", {"ctrl+shift+\\"}},
      {"open_settings", "Open Settings", {"ctrl+,"}},
      {"increase_font_size", "Increase Font Size", {"ctrl+="}},
      {"decrease_font_size", "Decrease Font Size", {"ctrl+-"}},
      {"reset_font_size", "Reset Font Size to Default", {"ctrl+0"}},
      {"toggle_vertical_tabs", "Toggle Vertical Tabs", {"control+shift+B"}},
      {"agent_runs_dashboard", "Agent Runs Dashboard", {"control+shift+M"}},
      {"global_search", "Global Search", {"ctrl+shift+F", "control+shift+F"}},
      {"open_conversation", "Open Conversation", {"control+shift+Y", "ctrl+shift+Y"}},
      {"toggle_plan", "Hide or Show the Plan", {"ctrl+alt+P"}},
      {"fast_forward", "Fast-Forward the Running Agent", {"ctrl+shift+I"}},
      {"background_agent", "Send the Running Agent to the Background", {"ctrl+shift+J"}},
      {"bookmark_selected_block", "Bookmark Selected Block", {"ctrl+B"}},
      {"activate_next_pane", "Activate Next Pane", {"ctrl+shift+]"}},
      {"activate_previous_pane", "Activate Previous Pane", {"ctrl+shift+["}},
      {"check_for_updates", "Check for Updates", {}},
      {"close_window", "Close Window", {}},
      {"copy_current_path", "Copy Current Path", {}},
      {"copy_git_branch", "Copy Git Branch", {}},
      {"switch_to_tab_1", "Switch to 1st Tab", {"ctrl+1"}},
      {"switch_to_tab_2", "Switch to 2nd Tab", {"ctrl+2"}},
      {"switch_to_tab_3", "Switch to 3rd Tab", {"ctrl+3"}},
      {"switch_to_tab_4", "Switch to 4th Tab", {"ctrl+4"}},
      {"switch_to_tab_5", "Switch to 5th Tab", {"ctrl+5"}},
      {"switch_to_tab_6", "Switch to 6th Tab", {"ctrl+6"}},
      {"switch_to_tab_7", "Switch to 7th Tab", {"ctrl+7"}},
      {"switch_to_tab_8", "Switch to 8th Tab", {"ctrl+8"}},
      {"switch_to_last_tab", "Switch to Last Tab", {"ctrl+9"}},
  };
  return rows;
}

// These labels are matched letter for letter and need not equal the registry's titles: "New
// Terminal Tab" leads to open_new_tab, whose title is "Create New Tab". An id without a registry
// row would have no default chords, and its label would then show no shortcut until the user bound
// one.
constexpr std::pair<std::string_view, std::string_view> kPaletteLabels[] = {
    {"New Terminal Tab", "open_new_tab"},
    {"Close Pane", "close_current_session"},
    {"Split Pane Right", "split_pane_right"},
    {"Split Pane Down", "split_pane_down"},
    {"Next Tab", "activate_next_tab"},
    {"Previous Tab", "activate_previous_tab"},
    {"Open Code Review", "open_code_review"},
    {"Toggle Tools Panel", "toggle_tools_panel"},
    {"Toggle Vertical Tabs", "toggle_vertical_tabs"},
    {"Agent Runs Dashboard", "agent_runs_dashboard"},
    {"Global Search", "global_search"},
    {"Open Conversation", "open_conversation"},
};

// These chords are for listing and for spotting shared keys; effective_chords does not look here,
// so changing one rebinds nothing. The same chord may stand in several rows, as ctrl+R does, and
// nullopt marks a row with no chord to list.
const ReferenceShortcut kReference[] = {
    {"Accept Autosuggestion", std::nullopt},
    {"Accept Prompt Suggestion", "shift+alt+Enter"},
    {"Add Cursor Above", "ctrl+shift+ArrowUp"},
    {"Add Cursor Below", "ctrl+shift+ArrowDown"},
    {"Add Selection for Next Occurrence", "ctrl+G"},
    {"Alternate Terminal Paste", "ctrl+V"},
    {"Attach File to Agent Conversation", std::nullopt},
    {"Attach Selected Block as Agent Context", "ctrl+shift+Space"},
    {"Attach Selected Text as Agent Context", "ctrl+shift+Space"},
    {"Backward Tabulation Within an Executing Command", "shift+Tab"},
    {"Clear Blocks", "ctrl+shift+K"},
    {"Clear Command Editor", "ctrl+C"},
    {"Clear Screen", "ctrl+L"},
    {"Clear Selected Lines", std::nullopt},
    {"Clear and Reset AI Context Menu Query", "ctrl+shift+Backspace"},
    {"Close", "ctrl+shift+W"},
    {"Close All Tabs", "ctrl+R"},
    {"Close Focused Panel", "ctrl+shift+W"},
    {"Close Other Tabs", std::nullopt},
    {"Close Saved Tabs", "ctrl+R"},
    {"Close Tabs Below", std::nullopt},
    {"Close the Current Tab", std::nullopt},
    {"Command Search", "ctrl+R"},
    {"Copy", "ctrl+shift+C"},
    {"Copy Command", std::nullopt},
    {"Copy Command Output", "ctrl+shift+alt+C"},
    {"Copy Command and Output", "ctrl+shift+C"},
    {"Copy Text or Cancel Active Process", "ctrl+C"},
    {"Copy and Clear Selected Lines", "ctrl+U"},
    {"Create New Personal Environment Variables", std::nullopt},
    {"Create New Project", "shift+alt+N"},
    {"Create New Tab Group", std::nullopt},
    {"Create New Team Environment Variables", std::nullopt},
    {"Create New Window", "ctrl+shift+N"},
    {"Create Tab Group From Active or Selected Tab(s)", std::nullopt},
    {"Create a New Personal Folder", std::nullopt},
    {"Create a New Personal Notebook", std::nullopt},
    {"Create a New Personal Prompt", std::nullopt},
    {"Create a New Personal Workflow", std::nullopt},
    {"Create a New Team Folder", std::nullopt},
    {"Create a New Team Notebook", std::nullopt},
    {"Create a New Team Prompt", std::nullopt},
    {"Create a New Team Workflow", std::nullopt},
    {"Create or Edit Link", "ctrl+K"},
    {"Cursor at Buffer End", "ctrl+ArrowDown"},
    {"Cursor at Buffer Start", "ctrl+ArrowUp"},
    {"Cut All Left", std::nullopt},
    {"Cut All Right", "ctrl+K"},
    {"Cut Word Left", "ctrl+W"},
    {"Cut Word Right", "alt+D"},
    {"Cycle Current Tab Color", std::nullopt},
    {"Cycle to Next Orchestration Session", "ctrl+alt+]"},
    {"Cycle to Previous Orchestration Session", "ctrl+alt+["},
    {"De-Select Shell Commands", "Escape"},
    {"Delete", "ctrl+D"},
    {"Delete All Left", "ctrl+Y"},
    {"Delete All Right", std::nullopt},
    {"Delete Word Left", "ctrl+Backspace"},
    {"Delete Word Right", "ctrl+Delete"},
    {"End", "End"},
    {"Expand Selected Blocks Above", "shift+ArrowUp"},
    {"Expand Selected Blocks Below", "shift+ArrowDown"},
    {"Find", "ctrl+shift+F"},
    {"Find the Next Occurrence of Your Search Query", "F3"},
    {"Find the Previous Occurrence of Your Search Query", "shift+F3"},
    {"Focus Terminal Input", "ctrl+shift+L"},
    {"Fold", "ctrl+alt+["},
    {"Fold Selected Ranges", "ctrl+alt+F"},
    {"Generate", "ctrl+`"},
    {"Home", "Home"},
    {"Insert Last Word of Previous Command", "alt+."},
    {"Insert Newline", "ctrl+J"},
    {"Inspect Command", "ctrl+I"},
    {"Launch Configuration Palette", std::nullopt},
    {"Move Backward One Subword", "ctrl+alt+ArrowLeft"},
    {"Move Backward One Word", "ctrl+ArrowLeft"},
    {"Move Cursor Down", "ctrl+N"},
    {"Move Cursor Left", "ctrl+B"},
    {"Move Cursor Right", "ctrl+F"},
    {"Move Cursor Up", "ctrl+P"},
    {"Move Cursor to the Bottom", "ctrl+End"},
    {"Move Forward One Subword", "ctrl+alt+ArrowRight"},
    {"Move Forward One Word", "ctrl+ArrowRight"},
    {"Move Tab Left", "ctrl+shift+ArrowLeft"},
    {"Move Tab Right", "ctrl+shift+ArrowRight"},
    {"Move to End of Line", "ctrl+E"},
    {"Move to Start of Line", "ctrl+A"},
    {"Move to the End of the Paragraph", "alt+E"},
    {"Move to the Start of the Paragraph", "alt+A"},
    {"Open Block Context Menu", std::nullopt},
    {"Open Keybindings Editor", std::nullopt},
    {"Open Resource Center", "ctrl+shift+/"},
    {"Open Settings: Account", "ctrl+,"},
    {"Open Theme Picker", std::nullopt},
    {"Paste", "ctrl+shift+V"},
    {"Redo", "ctrl+shift+Z"},
    {"Reinput Selected Commands", "ctrl+shift+I"},
    {"Reinput Selected Commands as Root", std::nullopt},
    {"Remove the Previous Character", "ctrl+H"},
    {"Reopen Closed Tab", "ctrl+alt+T"},
    {"Resize Pane > Move Divider Down", std::nullopt},
    {"Resize Pane > Move Divider Left", std::nullopt},
    {"Resize Pane > Move Divider Right", std::nullopt},
    {"Resize Pane > Move Divider Up", std::nullopt},
    {"Scroll Down One Page", "PageDown"},
    {"Scroll Terminal Output Down One Line", std::nullopt},
    {"Scroll Terminal Output Up One Line", std::nullopt},
    {"Scroll to Bottom", "End"},
    {"Scroll to Bottom of Selected Block", "ctrl+shift+ArrowDown"},
    {"Scroll to Top", "Home"},
    {"Scroll to Top of Selected Block", "ctrl+shift+ArrowUp"},
    {"Scroll Up One Page", "PageUp"},
    {"Select All", "ctrl+A"},
    {"Select All Blocks", "ctrl+shift+A"},
    {"Select Down", std::nullopt},
    {"Select Next Block", "ctrl+ArrowDown"},
    {"Select One Character to the Left", "ctrl+shift+B"},
    {"Select One Character to the Right", "ctrl+shift+F"},
    {"Select One Word to the Left", "ctrl+shift+ArrowLeft"},
    {"Select One Word to the Right", "ctrl+shift+ArrowRight"},
    {"Select Previous Block", "ctrl+ArrowUp"},
    {"Select the Closest Bookmark Down", "alt+ArrowDown"},
    {"Select the Closest Bookmark Up", "alt+ArrowUp"},
    {"Select to End of Line", std::nullopt},
    {"Select to Start of Line", std::nullopt},
    {"Select Up", "ctrl+shift+P"},
    {"Set Concise Accessibility Announcements", "ctrl+alt+V"},
    {"Set Verbose Accessibility Announcements", "ctrl+alt+V"},
    {"Share Selected Block", "ctrl+shift+S"},
    {"Switch Panes Down", "ctrl+alt+ArrowDown"},
    {"Switch Panes Left", "ctrl+alt+ArrowLeft"},
    {"Switch Panes Right", "ctrl+alt+ArrowRight"},
    {"Switch Panes Up", "ctrl+alt+ArrowUp"},
    {"Toggle Maximize Active Pane", "ctrl+shift+Enter"},
    {"Toggle Mouse Reporting", std::nullopt},
    {"Toggle Navigation Palette", std::nullopt},
    {"Undo", "ctrl+Z"},
    {"Unfold", "ctrl+alt+]"},
    {"Workflows", "ctrl+shift+R"},
};



// Unusable user entries already reported in this process.
std::mutex g_reported_lock;
// Keyed by id and text together, so a second bad text for the same action is logged too. Entries
// stay until the process ends.
std::set<std::pair<std::string, std::string>> g_reported;

// Chords are resolved anew at each shortcut check, so without this filter one bad entry would
// write a log line again and again.
void report_unusable(std::string_view id, std::string_view text) {
  {
    // The inner block ends the lock before the log line is written, so other threads do not wait
    // on the log.
    std::lock_guard lock(g_reported_lock);
    // The test and the insertion are one step under the lock, so two threads meeting the same bad
    // entry still produce one line.
    if (!g_reported.emplace(std::string(id), std::string(text)).second) return;
  }
  core::write_log_line(settings::keybinding_ignored_line("not_a_chord", id, text));
}

// Keeps the first occurrence and its place in the list, since the front chord is the one
// displayed. The linear search suits lists of one or two chords.
void append_unique(std::vector<KeyChord>& list, const KeyChord& c) {
  for (const KeyChord& k : list)
    if (k == c) return;
  list.push_back(c);
}

void append_name(std::vector<std::string>& list, std::string_view name) {
  for (const std::string& n : list)
    if (n == name) return;
  list.emplace_back(name);
}

}  // namespace

std::span<const ActionRow> action_registry() { return registry(); }

// The match is exact, case included. The result points into the static table, so the caller must
// not free it; an unknown id gives nullptr.
const ActionRow* find_action(std::string_view id) {
  for (const ActionRow& row : registry())
    if (row.id == id) return &row;
  return nullptr;
}

// Returning nullopt is how action_shortcut_text learns that it must use the caller's glyphs
// instead.
std::optional<std::string_view> action_id_for_label(std::string_view label) {
  for (const auto& [l, id] : kPaletteLabels)
    if (l == label) return id;
  return std::nullopt;
}

std::span<const ReferenceShortcut> reference_shortcuts() { return kReference; }

// The last piece between plus signs is the key and those before it are modifiers, in any order. A
// blank text, an unknown modifier or an unknown key gives nullopt for the whole text; no partly
// read chord comes back.
std::optional<KeyChord> parse_key_chord(std::string_view text) {
  const std::string_view t = core::trim(text);
  if (t.empty()) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Runs until no plus sign is left, so "ctrl+shift+P" gives "ctrl", "shift" and "P". Two plus
  // signs side by side leave an empty piece between them.
  while (true) {
    const std::size_t plus = t.find('+', start);
    if (plus == std::string_view::npos) {
      pieces.push_back(t.substr(start));
      break;
    }
    pieces.push_back(t.substr(start, plus - start));
    start = plus + 1;
  }
  // "ctrl++" is Ctrl with the Plus key.
  if (t.size() > 1 && t.ends_with("++")) {
    // "ctrl++" was split into "ctrl" and two empty pieces; both are dropped and "+" takes their
    // place as the key. A text ending in two plus signs has at least three pieces, so the
    // subtraction cannot wrap below zero.
    pieces.resize(pieces.size() - 2);
    pieces.push_back("+");
  }
  if (pieces.empty()) return std::nullopt;
  KeyChord chord;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    // Trimming and lowering let "Ctrl + Shift + P" through. An empty piece in the middle, as in
    // "ctrl++P", matches no modifier name and rejects the text.
    const std::string m = ascii_lower(core::trim(pieces[i]));
    // "ctrl" and "control" set separate flags, so chord_to_text can write back the spelling that
    // was read. Code that compares chords has to pass them through normalize_chord first or, like
    // chord_matches, accept either flag.
    if (m == "ctrl" || m == "command") chord.ctrl = true;
    else if (m == "control") chord.control = true;
    else if (m == "shift") chord.shift = true;
    else if (m == "alt" || m == "option" || m == "meta") chord.alt = true;
    else return std::nullopt;
  }
  const std::string_view last = core::trim(pieces.back());
  std::optional<Key> key = key_from_chord_name(last);
  // A second try in upper case, so that a lower-case letter such as "p" can be found as "P". The
  // spelling as written goes first because names such as "PageDown" have mixed case.
  if (!key) key = key_from_chord_name(ascii_upper(last));
  if (!key) return std::nullopt;
  chord.key = *key;
  return chord;
}

std::vector<std::string> format_key_chord(const KeyChord& chord) {
  // Indexed by the numeric value of Key, so the enum must begin with these fifteen keys in this
  // order, from the down arrow to PageDown. Adding or moving a key in that range means changing
  // this table with it.
  static constexpr std::string_view kCaps[] = {"\u2193", "\u2190", "\u2192", "\u2191", "ESC",
                                               "Tab", "Backspace", "\u21B5", "Space", "Insert",
                                               "Delete", "Home", "End", "Pageup", "Pagedown"};
  std::vector<std::string> out;
  // Both control flags show as a single cap, so "ctrl+PageDown" and "control+PageDown" each give
  // "Ctrl" and "Pagedown".
  if (chord.ctrl || chord.control) out.emplace_back("Ctrl");
  if (chord.shift) out.emplace_back("Shift");
  if (chord.alt) out.emplace_back("Alt");
  if (chord.key <= Key::PageDown) out.emplace_back(kCaps[int(chord.key)]);
  else if (!key_symbol(chord.key).empty()) out.emplace_back(key_symbol(chord.key));
  else out.emplace_back(key_name(chord.key));
  return out;
}

// Writes the form kept in the settings, which parse_key_chord reads back later. Modifiers come out
// in a fixed order whatever order the user typed, and aliases are lost: "option" returns as "alt"
// and "command" as "ctrl".
std::string chord_to_text(const KeyChord& chord) {
  std::string out;
  if (chord.control) out += "control+";
  if (chord.ctrl) out += "ctrl+";
  if (chord.shift) out += "shift+";
  if (chord.alt) out += "alt+";
  out += key_name(chord.key);
  return out;
}

// Folds the two control flags into one so that equal key presses compare equal. The global_search
// defaults "ctrl+shift+F" and "control+shift+F" become the same chord here, and append_unique then
// keeps one.
KeyChord normalize_chord(KeyChord chord) {
  if (chord.control) {
    chord.ctrl = true;
    chord.control = false;
  }
  return chord;
}

// A user entry has three outcomes: blank means deliberately unbound, a readable chord replaces all
// the defaults, and an unreadable one is logged and the defaults apply. An empty result therefore
// means that nothing triggers the action.
std::vector<KeyChord> effective_chords(std::string_view id, const settings::Keybindings& bindings) {
  std::vector<KeyChord> out;
  if (auto it = bindings.find(std::string(id)); it != bindings.end()) {
    // set_keybinding_in stores an empty text to unbind an action, so this must return before the
    // defaults are reached.
    if (core::trim(it->second).empty()) return out;
    if (auto chord = parse_key_chord(it->second)) {
      // One user chord stands in for the whole default list: binding activate_next_tab drops both
      // ctrl+PageDown and control+Tab.
      out.push_back(normalize_chord(*chord));
      return out;
    }
    report_unusable(id, it->second);
  }
  const ActionRow* row = find_action(id);
  // User entries were handled above, so an id without a row can still work through the settings;
  // it just has no defaults.
  if (!row) return out;
  for (std::string_view text : row->defaults)
    if (auto chord = parse_key_chord(text)) append_unique(out, normalize_chord(*chord));
  return out;
}

std::vector<KeyChord> resolve_keybinding(std::string_view id) {
  // A snapshot is taken at each call and no resolved chord is cached here, so there is nothing to
  // refresh after a rebinding.
  const settings::SettingsSnapshot snap = settings::settings_snapshot();
  return effective_chords(id, snap->keybindings);
}

bool chord_matches(const InputEvent& e, const KeyChord& chord) {
  if (!e.is_press() || !e.key) return false;
  // Both sides go through the same folding, so a key that is reported differently while Shift is
  // held can still meet the chord as written. Shift itself is compared separately on the next
  // line.
  if (fold_shifted_key(*e.key) != fold_shifted_key(chord.key)) return false;
  // Modifiers must agree exactly, not merely include the chord's: Ctrl+Shift+P does not trigger a
  // chord of Ctrl+P.
  return e.mods.ctrl == (chord.ctrl || chord.control) && e.mods.shift == chord.shift && e.mods.alt == chord.alt;
}

// Takes the matching input away through consume, so a later check may no longer see it; use
// shortcut_peek to look without taking. However many events matched, the caller learns just that
// at least one did.
bool shortcut_pressed(FrameInput& input, std::span<const KeyChord> chords) {
  if (chords.empty()) return false;
  return input.consume([&](const InputEvent& e) {
    for (const KeyChord& c : chords)
      if (chord_matches(e, c)) return true;
    return false;
  }) > 0;
}

bool shortcut_pressed(FrameInput& input, std::string_view id) {
  // With no events there is nothing to match, so the settings snapshot and the parsing of chord
  // texts are skipped for that call.
  if (input.events().empty()) return false;
  return shortcut_pressed(input, resolve_keybinding(id));
}

// Uses the same matching as shortcut_pressed, but the input is const and the event stays for
// whoever handles it.
bool shortcut_peek(const FrameInput& input, std::span<const KeyChord> chords) {
  if (chords.empty()) return false;
  return input.peek([&](const InputEvent& e) {
    for (const KeyChord& c : chords)
      if (chord_matches(e, c)) return true;
    return false;
  });
}

bool shortcut_peek(const FrameInput& input, std::string_view id) {
  if (input.events().empty()) return false;
  return shortcut_peek(input, resolve_keybinding(id));
}

// Shift alone does not count, because Shift with a letter is ordinary typing: Shift+A is refused,
// while Alt+A is accepted.
bool is_bindable_chord(const KeyChord& chord) {
  return chord.ctrl || chord.alt || chord.control || is_function_key(chord.key);
}

// Filters the events in place while a new chord is being recorded: key events are taken out, and
// other kinds stay in their order. The flags in result are set but not cleared here, so pass a
// fresh one for each recording. If several usable chords arrive in one call, the last wins, and a
// cancel may be set beside it.
void capture_key_chord(std::vector<InputEvent>& events, CaptureResult& result) {
  std::vector<InputEvent> rest;
  rest.reserve(events.size());
  for (InputEvent& e : events) {
    if (e.kind != InputEventKind::Key) {
      rest.push_back(std::move(e));
      continue;
    }
    // Releases and events without a known key are dropped as well, so code that runs later does
    // not see half of a recorded press.
    if (!e.pressed || !e.key) continue;
    // Just the bare Escape cancels. Ctrl+Escape goes on to the test below and can be recorded.
    if (*e.key == Key::Escape && !e.mods.ctrl && !e.mods.shift && !e.mods.alt) {
      result.cancelled = true;
      continue;
    }
    // The fields are filled by position, and the false is the separate control flag. Captured
    // chords are thus already in the form normalize_chord gives.
    const KeyChord chord{e.mods.ctrl, e.mods.shift, e.mods.alt, false, *e.key};
    if (is_bindable_chord(chord)) result.captured = chord;
    else result.rejected = true;
  }
  events = std::move(rest);
}

// No chord is stored as an empty text, not as a missing entry: the empty text keeps the action
// unbound, whereas erasing the entry, as reset_keybinding_in does, brings its defaults back.
void set_keybinding_in(settings::Keybindings& bindings, std::string_view id, const std::optional<KeyChord>& chord) {
  bindings[std::string(id)] = chord ? chord_to_text(*chord) : std::string();
}

bool reset_keybinding_in(settings::Keybindings& bindings, std::string_view id) {
  return bindings.erase(std::string(id)) > 0;
}

// Both change the latest record under the commit lock: a copy taken before another commit
// would write that commit's change away.
void set_keybinding(std::string_view id, const std::optional<KeyChord>& chord) {
  settings::update_settings([&](settings::DravSettings& s) { set_keybinding_in(s.keybindings, id, chord); });
}

void reset_keybinding(std::string_view id) {
  if (!settings::settings_snapshot()->keybindings.contains(std::string(id))) return;  // nothing to write
  // The entry may disappear between the check above and this commit; erasing a missing entry
  // changes nothing, so the result can be ignored.
  settings::update_settings([&](settings::DravSettings& s) { (void)reset_keybinding_in(s.keybindings, id); });
}

// Maps each chord to the names that use it, so a list longer than one shows a shared key. With the
// defaults, ctrl+shift+W lists close_current_session, then "Close" and "Close Focused Panel".
// Actions appear by id and reference rows by name, with the actions first.
ChordUsageMap chord_usage_map(const std::optional<std::pair<std::string, KeyChord>>& pending,
                              const settings::Keybindings& bindings) {
  ChordUsageMap map;
  for (const ActionRow& row : registry()) {
    std::vector<KeyChord> chords;
    // The pending chord replaces that action's present chords instead of joining them, which shows
    // the map as it would be after the change. It goes in as given, so it should already be
    // normalized, as a captured chord is.
    if (pending && pending->first == row.id) chords.push_back(pending->second);
    else chords = effective_chords(row.id, bindings);
    for (const KeyChord& c : chords) append_name(map[c], row.id);
  }
  for (const ReferenceShortcut& ref : kReference) {
    if (!ref.chord) continue;
    // Not normalized, which works because the reference table writes "ctrl" and not "control". A
    // row using "control" would need normalize_chord to share a key with an action.
    if (auto c = parse_key_chord(*ref.chord)) append_name(map[*c], ref.name);
  }
  return map;
}

ChordUsageMap chord_usage_map(const std::optional<std::pair<std::string, KeyChord>>& pending) {
  const settings::SettingsSnapshot snap = settings::settings_snapshot();
  return chord_usage_map(pending, snap->keybindings);
}

std::string modifier_label(std::string_view glyph) { return ui::modifier_label(glyph); }

// Gives the key caps to draw beside a label. Only the first effective chord is shown, so "Next
// Tab" gives "Ctrl" and "Pagedown" by default although Ctrl+Tab works too.
std::vector<std::string> action_shortcut_text(std::string_view label, std::span<const std::string_view> glyphs,
                                              const settings::Keybindings& bindings) {
  if (auto id = action_id_for_label(label)) {
    const std::vector<KeyChord> chords = effective_chords(*id, bindings);
    // A known action that was unbound shows nothing. Using the glyphs here would advertise a
    // shortcut that no longer works.
    if (chords.empty()) return {};
    return format_key_chord(chords.front());
  }
  std::vector<std::string> out;
  for (std::string_view g : glyphs) out.push_back(modifier_label(g));
  return out;
}

std::vector<std::string> action_shortcut_text(std::string_view label, std::span<const std::string_view> glyphs) {
  const settings::SettingsSnapshot snap = settings::settings_snapshot();
  return action_shortcut_text(label, glyphs, snap->keybindings);
}

std::string shortcut_search_fold(std::string_view text) { return core::to_lower(text); }

// The texts must have gone through shortcut_search_fold, and so must the query, because the
// comparison is a plain substring search: "tab" finds "create new tab" but "Tab" does not. An
// empty query keeps every row, even one without texts.
bool shortcut_row_matches(std::string_view query, std::span<const std::string> folded_texts) {
  if (query.empty()) return true;
  return std::ranges::any_of(folded_texts, [&](const std::string& t) { return t.find(query) != std::string::npos; });
}

}  // namespace drav::app
