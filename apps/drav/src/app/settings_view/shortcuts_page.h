#pragma once
// The Keyboard shortcuts page: every bindable action, the keyboard reference and the
// built-ins, searchable; a bindable row's editor records a new chord from the keys pressed.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/keybindings.h"

namespace drav::app {

struct App;
struct SettingsView;
struct SettingsAction;

struct BuiltinShortcut {
  std::string_view name;
  std::array<std::string_view, 3> keys;
  std::size_t key_count;
  std::span<const std::string_view> caps() const { return {keys.data(), key_count}; }
};
std::span<const BuiltinShortcut> builtin_shortcuts();
// True for the reference rows that the text boxes and the terminal answer themselves.
bool works_wherever_you_type(std::string_view reference_name);

struct ShortcutRow {
  std::string_view name;   // an action id, or the reference row's name
  std::string_view label;
  const ReferenceShortcut* reference = nullptr;
};

struct ShortcutCapture {
  enum class State : std::uint8_t { Idle, Waiting, Chord, NoShortcut };
  std::string target;
  State state = State::Idle;
  KeyChord chord;
};

struct ShortcutsPageState {
  std::string search;
  ShortcutCapture capture;
  // The key events the frame loop took out of this frame's input while a chord is captured.
  std::vector<InputEvent> captured_keys;
};

// The row's chord: the first reference chord that parses, or the action's first resolved one.
std::optional<KeyChord> shortcut_row_chord(const ShortcutRow& row);
// Whether a built-in is listed: never one a bindable action covers; otherwise by the rows' rule
// (shortcut_row_matches) over its name and its caps as words. The query is folded.
bool reference_row_matches(std::string_view query, const BuiltinShortcut& builtin);
// The bindable actions and reference rows that match, sorted by label without regard to case (stable).
std::vector<ShortcutRow> sorted_shortcut_rows(std::string_view query);
// The display names of the other claimants of a chord.
std::vector<std::string> conflicting_names(std::span<const std::string> names, std::string_view own);

// Reads the stashed key events: Escape alone cancels, a chord with Ctrl or Alt (or an F-key)
// is recorded, any other press needs a modifier.
void read_captured_chord(std::vector<InputEvent>& events, bool& cancel, std::optional<KeyChord>& chord,
                         bool& needs_modifier);
// While the page captures a chord for a bindable action, moves the frame's key and text
// events out of the input before the toolkit or any chord sees them.
bool shortcut_capture_active(const SettingsView& view);
void take_shortcut_capture_keys(SettingsView* view, FrameInput& input);
void take_shortcut_capture_keys(App& app, FrameInput& input);

void keyboard_shortcuts_page(SettingsView& view, std::optional<SettingsAction>& action);

}  // namespace drav::app
