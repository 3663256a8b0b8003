#pragma once
// The window's bindable actions, chord text, how an action's chords are resolved against the
// user's keybindings, and how chords are matched, consumed and captured from the frame input.
#include <compare>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/window/frame_input.h"
#include "app/window/keys.h"
#include "settings/settings_record.h"

namespace drav::app {

using ActionId = std::string_view;

struct KeyChord {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool control = false;  // the literal Control key; folded into ctrl on resolution
  Key key = Key::A;
  auto operator<=>(const KeyChord&) const = default;
};

struct ActionRow {
  std::string_view id;
  std::string_view label;
  std::vector<std::string_view> defaults;
};

struct ReferenceShortcut {
  std::string_view name;
  std::optional<std::string_view> chord;
};

// The 37 actions, in table order.
std::span<const ActionRow> action_registry();
const ActionRow* find_action(std::string_view id);
// The twelve palette labels that name an action.
std::optional<std::string_view> action_id_for_label(std::string_view label);
// The 139 further commands that only take part in conflict reporting.
std::span<const ReferenceShortcut> reference_shortcuts();

std::optional<KeyChord> parse_key_chord(std::string_view text);
// Key-cap texts: "Ctrl", "Shift", "Alt", then the key ("↵", "Pageup", "=", "F5" ...).
std::vector<std::string> format_key_chord(const KeyChord& chord);
// "control+", "ctrl+", "shift+", "alt+" as set, then the key's stored name.
std::string chord_to_text(const KeyChord& chord);
KeyChord normalize_chord(KeyChord chord);

// The chords bound to an action: a user entry replaces the defaults (empty unbinds); an
// unusable entry is reported once and the defaults apply.
std::vector<KeyChord> effective_chords(std::string_view id, const settings::Keybindings& bindings);
// effective_chords with the current settings snapshot's keybindings.
std::vector<KeyChord> resolve_keybinding(std::string_view id);

bool chord_matches(const InputEvent& event, const KeyChord& chord);
// A press of one of the chords in this frame; every matching press is removed.
bool shortcut_pressed(FrameInput& input, std::span<const KeyChord> chords);
bool shortcut_pressed(FrameInput& input, std::string_view id);
// The same test, leaving the input untouched (also called chord_in_input).
bool shortcut_peek(const FrameInput& input, std::span<const KeyChord> chords);
bool shortcut_peek(const FrameInput& input, std::string_view id);
inline bool chord_in_input(const FrameInput& input, std::string_view id) { return shortcut_peek(input, id); }

struct CaptureResult {
  bool cancelled = false;
  std::optional<KeyChord> captured;
  bool rejected = false;
};
// Takes every key event out of the list; the last press decides the outcome.
void capture_key_chord(std::vector<InputEvent>& events, CaptureResult& result);
bool is_bindable_chord(const KeyChord& chord);

// Store or remove a user entry through the settings store.
void set_keybinding(std::string_view id, const std::optional<KeyChord>& chord);
void reset_keybinding(std::string_view id);
// Pure forms on a keybindings map; reset answers whether an entry was there.
void set_keybinding_in(settings::Keybindings& bindings, std::string_view id, const std::optional<KeyChord>& chord);
bool reset_keybinding_in(settings::Keybindings& bindings, std::string_view id);

using ChordUsageMap = std::map<KeyChord, std::vector<std::string>>;
// Who uses each chord: registry actions (the pending pair standing in for its action), then
// the reference rows by display name.
ChordUsageMap chord_usage_map(const std::optional<std::pair<std::string, KeyChord>>& pending,
                              const settings::Keybindings& bindings);
ChordUsageMap chord_usage_map(const std::optional<std::pair<std::string, KeyChord>>& pending);

// "⌘"/"⌃" → "Ctrl", "⇧" → "Shift", "⌥" → "Alt", "⇥" → "Tab"; other texts unchanged.
std::string modifier_label(std::string_view glyph);
// Key caps beside a palette or shortcut-list entry: the action's first chord when the label
// names one, else the entry's own glyphs as words.
std::vector<std::string> action_shortcut_text(std::string_view label, std::span<const std::string_view> glyphs,
                                              const settings::Keybindings& bindings);
std::vector<std::string> action_shortcut_text(std::string_view label, std::span<const std::string_view> glyphs);

// The case rule of every shortcut search (the shortcuts window and the settings page): full
// Unicode lower-casing, for the query and for the texts it is looked for in.
std::string shortcut_search_fold(std::string_view text);
// Whether a shortcut row is listed: an empty query lists every row; otherwise the row is listed
// when one of its texts (its label first, then its keys' texts) contains the query, a plain
// substring test. The query and the texts come through shortcut_search_fold.
bool shortcut_row_matches(std::string_view query, std::span<const std::string> folded_texts);

}  // namespace drav::app
