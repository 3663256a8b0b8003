/*
 * Lists, searches and rebinds keyboard shortcuts inside the settings window. While an action's
 * editor is open, take_shortcut_capture_keys has to run before the page is drawn: it moves key and
 * text events out of the frame's input into a stash, which keyboard_shortcuts_page turns into a
 * chord or a cancel. The shared ShortcutCapture goes from Idle to Waiting on a row click, then to
 * Chord or NoShortcut, and the stored bindings change only on Save or Default. Search texts,
 * parsed chords and conflicts are cached in function statics, so an ordinary frame filters and
 * paints.
 */
#include "app/chrome/panel_parts.h"
#include "app/settings_view/shortcuts_page.h"

#include <imgui.h>

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "agent/ui/helpers/tooltips.h"
#include "app/app.h"
#include "app/settings_view/settings_view.h"
#include "app/settings_view/widgets.h"
#include "app/window/toasts.h"
#include "drav/core/unicode.h"
#include "drav/ui/widgets.h"
#include "settings/settings_store.h"

namespace drav::app {
namespace {

namespace C = settings_colour;
using State = ShortcutCapture::State;

// In each entry the last number equals the count of caps before it, so the two have to be edited
// together. Names must stay unique, because reference_row_matches finds an entry's search texts by
// its name.
constexpr BuiltinShortcut kBuiltins[] = {
    {"Command Palette", {"\u2303", "\u21e7", "P"}, 3},
    {"Shortcuts Cheat Sheet", {"\u2303", "/"}, 2},
    {"Open Settings", {"\u2303", ","}, 2},
    {"Zoom In", {"\u2303", "="}, 2},
    {"Zoom Out", {"\u2303", "-"}, 2},
    {"Reset Zoom", {"\u2303", "0"}, 2},
    {"Show Prompt Commands", {"/"}, 1},
    {"Help", {"?"}, 1},
    {"Send Task to the Cloud", {"&"}, 1},
    {"Hide or Show the Plan", {"\u2303", "\u2325", "P"}, 3},
    {"New Line in a Prompt", {"\u21e7", "\u21b5"}, 2},
    {"Back to the Terminal", {"esc"}, 1},
};
// Bindable actions cover these.
constexpr std::string_view kCoveredBuiltins[] = {"Zoom In",         "Zoom Out",        "Reset Zoom",
                                                 "Open Settings",   "Command Palette", "Shortcuts Cheat Sheet",
                                                 "Hide or Show the Plan"};
// Matched byte for byte against a reference row's name. Being listed changes only the text in that
// row's panel; it binds nothing.
constexpr std::string_view kTypeAnywhere[] = {
    "Alternate Terminal Paste", "Copy", "Copy Text or Cancel Active Process", "Cut All Right", "Cut Word Left",
    "Delete Word Left", "Delete Word Right", "End", "Home", "Move Backward One Word", "Move Cursor to the Bottom",
    "Move Forward One Word", "Paste", "Redo", "Remove the Previous Character", "Select All",
    "Select One Word to the Left", "Select One Word to the Right", "Undo"};

ui::Rgba conflict_colour() { return ui::themed(ui::rgb(173, 33, 102), ui::rgb(244, 114, 182)); }
ui::Rgba row_stripe() { return ui::themed(ui::rgb(255, 255, 255), ui::rgb(17, 17, 17)); }
ui::Rgba row_hover() { return ui::themed(ui::rgb(235, 236, 239), ui::rgb(32, 32, 32)); }
ui::Rgba capture_row() { return ui::themed(ui::rgb(207, 233, 244), ui::rgb(27, 167, 214)); }
ui::Rgba capture_label() { return ui::themed(ui::rgb(11, 59, 79), ui::rgb(255, 255, 255)); }
ui::Rgba panel_fill() { return ui::themed(ui::rgb(228, 242, 247), ui::rgb(14, 70, 87)); }

// The reference rows' chords, parsed once.
const std::vector<std::optional<KeyChord>>& reference_chords() {
  static const std::vector<std::optional<KeyChord>> parsed = [] {
    // A reference without a chord, or with one that does not parse, still gets a slot.
    // shortcut_row_chord indexes this list by the row's position in reference_shortcuts(), so
    // skipping one would shift every later chord.
    std::vector<std::optional<KeyChord>> out;
    for (const ReferenceShortcut& r : reference_shortcuts())
      out.push_back(r.chord ? parse_key_chord(*r.chord) : std::nullopt);
    return out;
  }();
  return parsed;
}

std::string joined_words(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

std::string chord_words(const KeyChord& chord) { return joined_words(format_key_chord(chord)); }

// A row is searched by its label, then its chord written out as words ("ctrl shift p").
std::string chord_search_text(const ShortcutRow& row) {
  const auto chord = shortcut_row_chord(row);
  return chord ? shortcut_search_fold(chord_words(*chord)) : std::string();
}

// Every row in label order (the labels never change) with its search texts; the chord words are
// redone only when the bindings change, so a frame only filters.
struct IndexedRow {
  ShortcutRow row;
  std::vector<std::string> texts;  // the folded label, then the chord words when it has a chord
};
const std::vector<IndexedRow>& row_index() {
  static std::vector<IndexedRow> rows = [] {
    std::vector<IndexedRow> out;
    // An action row is named by its id and shown by its label, while a reference row uses its name
    // for both. The null reference pointer is what marks a row as rebindable further on.
    for (const ActionRow& a : action_registry()) out.push_back({{a.id, a.label, nullptr}, {shortcut_search_fold(a.label)}});
    for (const ReferenceShortcut& r : reference_shortcuts()) out.push_back({{r.name, r.name, &r}, {shortcut_search_fold(r.name)}});
    // Compares the folded labels, so case does not split the order. Being stable, the sort leaves
    // an action ahead of a reference with the same folded label, as actions were added first.
    std::ranges::stable_sort(out, [](const IndexedRow& a, const IndexedRow& b) { return a.texts[0] < b.texts[0]; });
    return out;
  }();
  static settings::Keybindings seen;
  static bool built = false;
  const settings::SettingsSnapshot snap = settings::settings_snapshot();
  if (!built || seen != snap->keybindings) {
    for (IndexedRow& r : rows) {
      // Keeps the folded label at index 0 and drops the old chord words, so repeated rebuilds
      // don't pile up stale texts. A row whose chord was cleared ends with the label alone.
      r.texts.resize(1);
      if (std::string chord = chord_search_text(r.row); !chord.empty()) r.texts.push_back(std::move(chord));
    }
    seen = snap->keybindings;
    built = true;
  }
  return rows;
}

// A built-in is searched as a row is: its folded name, then its caps written out as words
// ("shift ↵"); covered built-ins have no texts, so they never match.
const std::array<std::vector<std::string>, std::size(kBuiltins)>& builtin_index() {
  static const auto texts = [] {
    std::array<std::vector<std::string>, std::size(kBuiltins)> out;
    for (std::size_t i = 0; i < std::size(kBuiltins); ++i) {
      const BuiltinShortcut& b = kBuiltins[i];
      if (std::ranges::find(kCoveredBuiltins, b.name) != std::end(kCoveredBuiltins)) continue;
      std::vector<std::string> caps;
      for (std::string_view cap : b.caps()) caps.push_back(modifier_label(cap));
      out[i] = {shortcut_search_fold(b.name), shortcut_search_fold(joined_words(caps))};
    }
    return out;
  }();
  return texts;
}

// The chords two or more names claim, rebuilt only when the bindings or the recorded chord change.
const ChordUsageMap& conflicts_for(const ShortcutCapture& capture) {
  // One cached result for the last bindings and pending chord. The caller gets a reference into
  // it, so a later call with other inputs changes the map under that reference.
  struct Cache {
    settings::Keybindings bindings;
    std::optional<std::pair<std::string, KeyChord>> pending;
    ChordUsageMap map;
    bool built = false;
  };
  static Cache cache;
  std::optional<std::pair<std::string, KeyChord>> pending;
  // Only a recorded chord counts as pending. In Waiting and NoShortcut the map describes the
  // stored bindings alone, including the open row's own.
  if (capture.state == State::Chord) pending.emplace(capture.target, capture.chord);
  const settings::SettingsSnapshot snap = settings::settings_snapshot();
  if (!cache.built || cache.pending != pending || cache.bindings != snap->keybindings) {
    cache.bindings = snap->keybindings;
    cache.pending = pending;
    cache.map = chord_usage_map(pending, snap->keybindings);
    // With single claims removed, finding a chord in the map already means a conflict, and callers
    // need not check the size.
    std::erase_if(cache.map, [](const auto& entry) { return entry.second.size() < 2; });
    cache.built = true;
  }
  return cache.map;
}

template <class Caps>
void paint_keycaps(ui::Painter& p, const Caps& keys, std::optional<ui::Rgba> outline, float x, float cy) {
  const ui::FontId font = ui::proportional_font(13);
  for (const auto& key : keys) {
    // Short caps are widened to 26 so that single characters look alike: a text 7 wide gives 23,
    // drawn as 26, and the next cap starts 31 further right.
    const float w = std::max(ui::text_width(key, font) + 16, 26.0f);
    const ui::Rect cap{{x, cy - 12}, {x + w, cy + 12}};
    p.rect(cap, 4, C::chip_fill(), outline ? ui::Stroke{1.5f, *outline} : ui::Stroke{});
    p.text(cap.center(), key, font, C::muted_text());
    x = cap.max.x + 5;
  }
}

// Shared by the buttons of one panel, which are placed from right to left: x is the right edge for
// the next button and moves left after each one.
struct PanelContext {
  float x;
  ui::Rect panel;
  std::string_view row;
};

// Places one button on the panel's bottom line and moves ctx.x past it. With ctx.x at 800 and a
// text 34 wide, the box spans 750 to 800 and the next button ends at 742. The row, text and id
// word are all pushed as ids because every button shares the label "##b". The ImGui cursor is left
// wherever the button put it, so the caller has to restore it.
bool keybinding_button(PanelContext& ctx, std::string_view text, std::string_view id_word = "keybind_btn") {
  const ui::FontId font = ui::proportional_font(13);
  const float w = ui::text_width(text, font) + 16;
  const ui::Rect box{{ctx.x - w, ctx.panel.max.y - 29}, {ctx.x, ctx.panel.max.y - 5}};
  ImGui::SetCursorScreenPos(ImVec2(box.min.x, box.min.y));
  ImGui::PushID(id_word.data(), id_word.data() + id_word.size());
  ImGui::PushID(ctx.row.data(), ctx.row.data() + ctx.row.size());
  ImGui::PushID(text.data(), text.data() + text.size());
  const bool clicked = ImGui::InvisibleButton("##b", ImVec2(box.width(), box.height()));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  settings_paint([&](ui::Painter& p) {
    p.rect(box, 4, hovered ? row_hover() : ui::kNoFill, {1, C::primary_text()});
    paint_text_left(p, box.min.x + 8, box.center().y, text, font, C::primary_text());
  });
  ctx.x = box.min.x - 8;
  return clicked;
}

// Falls back to the id itself when no action has it. The result may then point into the argument,
// so the argument must outlive it; conflicting_names copies it at once.
std::string_view action_label(std::string_view id) {
  const ActionRow* a = find_action(id);
  return a ? a->label : id;
}

void keyboard_header_row(std::string& search) {
  ImGui::Dummy(ImVec2(0, 20));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  const ui::FontId label = ui::proportional_font(15);
  const float hint = ui::text_width("Find a shortcut by its name or its keys", ui::proportional_font(12.5f)) + 40;
  // Half the available width, but never narrower than the hint text and normally at most 400. With
  // a hint width of 260, 1000 available gives 400, 600 gives 300 and 400 gives 260. The inner max
  // keeps the upper bound from falling below the lower one, which std::clamp requires.
  const float width = std::clamp(avail * 0.5f, hint, std::max(hint, 400.0f));
  settings_paint([&](ui::Painter& p) { paint_text_left(p, at.x, at.y + 15, "Command", label, C::primary_text()); });
  ImGui::SetCursorScreenPos(ImVec2(at.x + avail - width, at.y));
  focus_text_field("shortcut_search", search, "Find a shortcut by its name or its keys", true, false, width);
  // Returns to the left edge at a fixed 30 below the start, so the text field's own height and
  // position don't affect what follows.
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 30));
  ImGui::Dummy(ImVec2(avail, 0));
}

// Collects clicks while the list is drawn. The page applies them afterwards, so the capture target
// stays the same for every row of one pass.
struct EditorOut {
  std::optional<std::string> clicked;
  bool close = false;
};

// Draws the panel under the open row. A reference row gets an explanation and a Close button; an
// action row gets the capture prompt, any conflict and the four editing buttons.
void editor_panel(const ShortcutRow& row, ShortcutCapture& capture, const ChordUsageMap& conflicts, ui::Rect panel,
                  EditorOut& out) {
  const ui::FontId font = ui::proportional_font(13), bold = ui::bold_font(13);
  settings_paint([&](ui::Painter& p) { p.rect(panel, 0, panel_fill(), {}); });
  PanelContext ctx{panel.max.x - 12, panel, row.name};
  if (row.reference) {
    const bool typed = works_wherever_you_type(row.name);
    settings_paint([&](ui::Painter& p) {
      paint_text_left(p, panel.min.x + 20, panel.min.y + 17, typed ? "Works wherever you type" : "Not in Drav yet",
                      bold, C::primary_text());
      paint_text_left(p, panel.min.x + 20, panel.max.y - 17,
                      typed ? "Drav's text boxes and the terminal answer this key; it can't be changed here."
                            : "Listed with the reference's keys; pressing them does not run it.",
                      font, C::primary_text());
    });
    if (keybinding_button(ctx, "Close", "keybind_ref_close")) out.close = true;
    return;
  }
  std::string conflict_line;
  if (capture.state == State::Chord)
    if (auto it = conflicts.find(normalize_chord(capture.chord)); it != conflicts.end()) {
      // The map entry includes the row being edited, since its pending chord was counted, so its
      // own name is taken out. Two others with labels A and B read "(A, B)".
      const auto names = conflicting_names(it->second, row.name);
      if (!names.empty()) {
        conflict_line = "This shortcut conflicts with other keybinds (";
        for (std::size_t i = 0; i < names.size(); ++i) conflict_line += (i ? ", " : "") + names[i];
        conflict_line += ")";
      }
    }
  settings_paint([&](ui::Painter& p) {
    paint_text_left(p, panel.min.x + 20, panel.min.y + 17, "Press new keyboard shortcut", font, C::primary_text());
    if (!conflict_line.empty())
      paint_text_left(p, panel.min.x + 20, panel.max.y - 17, conflict_line, bold, C::primary_text());
  });
  // Created from right to left, so Save sits at the far right and Clear at the far left;
  // reordering these calls reorders the buttons.
  const bool save = keybinding_button(ctx, "Save");
  const bool cancel = keybinding_button(ctx, "Cancel");
  const bool reset = keybinding_button(ctx, "Default");
  const bool clear = keybinding_button(ctx, "Clear");
  // Changes only the capture: the row's caps disappear, but the stored binding stays until Save.
  // Pressing a new chord afterwards replaces this state, and Cancel discards it.
  if (clear && capture.state != State::Idle) capture.state = State::NoShortcut;
  // Unlike Clear, this takes effect at once and closes the editor without needing Save.
  if (reset) {
    reset_keybinding(row.name);
    push_toast(fmt::format("{} is back to its default keys", row.label));
    out.close = true;
  }
  if (cancel) out.close = true;
  // Save while still Waiting writes nothing and simply closes, so opening a row and saving without
  // a key press keeps its binding.
  if (save) {
    if (capture.state == State::NoShortcut) {
      set_keybinding(row.name, std::nullopt);
      push_toast(fmt::format("{} has no shortcut now", row.label));
    } else if (capture.state == State::Chord) {
      set_keybinding(row.name, capture.chord);
      push_toast(fmt::format("{}: {}", row.label, chord_words(capture.chord)));
    }
    out.close = true;
  }
}

void keyboard_reference_editor(std::span<const ShortcutRow> rows, std::span<const BuiltinShortcut* const> builtins,
                               ShortcutCapture& capture, const ChordUsageMap& conflicts, EditorOut& out) {
  const float width = ImGui::GetContentRegionAvail().x;
  const ui::FontId label_font = ui::proportional_font(13.5f);
  // Rows and panels touch, so the stripe reads as one table.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  std::size_t i = 0;
  for (; i < rows.size(); ++i) {
    const ShortcutRow& row = rows[i];
    const bool open = capture.state != State::Idle && capture.target == row.name;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ui::Rect r{{at.x, at.y}, {at.x + width, at.y + 48}};
    ImGui::PushID(row.name.data(), row.name.data() + row.name.size());
    const bool clicked = ImGui::InvisibleButton("##row", ImVec2(width, 48));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    // Only the painting is skipped for rows out of view. The button above and the panel below
    // still run, so the scroll height and the open editor stay the same.
    if (ImGui::IsItemVisible()) {
      std::optional<KeyChord> keys;
      // The open row previews the unsaved state: the recorded chord, or no caps after Clear. While
      // Waiting it keeps showing the stored chord, as closed rows do.
      if (open && capture.state == State::Chord) keys = capture.chord;
      else if (!(open && capture.state == State::NoShortcut)) keys = shortcut_row_chord(row);
      bool outlined = false;
      // The chord being in conflict is not enough; this row's name must be among the claimants. A
      // reference row that merely shows the same keys gets no outline unless it is listed.
      if (keys)
        if (auto it = conflicts.find(normalize_chord(*keys)); it != conflicts.end())
          outlined = std::ranges::find(it->second, std::string(row.name)) != it->second.end();
      settings_paint([&](ui::Painter& p) {
        if (open) p.rect(r, 0, capture_row(), {});
        else if (hovered) p.rect(r, 0, row_hover(), {});
        else if (i % 2 == 0) p.rect(r, 0, row_stripe(), {});
        paint_text_left(p, r.min.x + 20, r.center().y, row.label, label_font, open ? capture_label() : C::primary_text());
        if (keys)
          paint_keycaps(p, format_key_chord(*keys), outlined ? std::optional(conflict_colour()) : std::nullopt,
                        r.min.x + 0.68f * width, r.center().y);
      });
    }
    if (clicked) out.clicked = std::string(row.name);
    if (open) {
      const ImVec2 below = ImGui::GetCursorScreenPos();
      const ui::Rect panel{{below.x, below.y}, {below.x + width, below.y + 64}};
      editor_panel(row, capture, conflicts, panel, out);
      // The panel's buttons moved the cursor to their own places. Going back and reserving the 64
      // that the panel covers makes the next row start right under it.
      ImGui::SetCursorScreenPos(below);
      ImGui::Dummy(ImVec2(width, 64));
    }
  }
  for (std::size_t j = 0; j < builtins.size(); ++j) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ui::Rect r{{at.x, at.y}, {at.x + width, at.y + 48}};
    ImGui::Dummy(ImVec2(width, 48));
    if (!ImGui::IsItemVisible()) continue;
    settings_paint([&](ui::Painter& p) {
      // The stripe count carries on from the rows above: after 5 rows the first built-in has index
      // 5 and stays plain, because row 4 was striped.
      if ((rows.size() + j) % 2 == 0) p.rect(r, 0, row_stripe(), {});
      paint_text_left(p, r.min.x + 20, r.center().y, builtins[j]->name, label_font, C::primary_text());
      paint_keycaps(p, builtins[j]->caps(), std::nullopt, r.min.x + 0.68f * width, r.center().y);
    });
  }
  ImGui::PopStyleVar();
}

void cheat_sheet_row(std::optional<SettingsAction>& action) {
  // The wider spacing is meant for the SameLine call, which reads it, so it is popped only after
  // that.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, ImGui::GetStyle().ItemSpacing.y));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (settings_button("Open the full reference", true, 0, 30).clicked)
    action = SettingsAction{settings_action::OpenShortcutReference{}};
  ImGui::SameLine();
  ImGui::PopStyleVar();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, ImGui::GetStyle().ItemSpacing.y));
  const float cy = at.y + 15;
  float x = ImGui::GetCursorScreenPos().x;
  for (std::string_view cap : {std::string_view("Ctrl"), std::string_view("/")}) {
    const float w = ui::text_width(cap, ui::proportional_font(10.5f)) + 12;
    settings_paint([&](ui::Painter& p) { agent::paint_shortcut_badge(p, cap, x + w, cy); });
    x += w + 4;
  }
  const ui::FontId font = ui::proportional_font(11.5f);
  settings_paint([&](ui::Painter& p) {
    paint_text_left(p, x + 4, cy, "opens the quick cheat sheet anywhere.", font, C::muted_text());
  });
  ImGui::PopStyleVar();
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 30));
  ImGui::Dummy(ImVec2(0, 0));
}

}  // namespace

std::span<const BuiltinShortcut> builtin_shortcuts() { return kBuiltins; }

bool works_wherever_you_type(std::string_view name) { return std::ranges::find(kTypeAnywhere, name) != std::end(kTypeAnywhere); }

// An action with several chords is shown and searched by the first alone. For a reference row the
// pointer must lie inside reference_shortcuts(), as its offset there is the index.
std::optional<KeyChord> shortcut_row_chord(const ShortcutRow& row) {
  if (row.reference) return reference_chords()[std::size_t(row.reference - reference_shortcuts().data())];
  const auto chords = resolve_keybinding(row.name);
  if (chords.empty()) return std::nullopt;
  return chords.front();
}

// Looks the entry up by name, so a copy works as well as the table's own element; an unknown name
// never matches. The empty check rejects covered built-ins before the query is considered, even a
// blank one.
bool reference_row_matches(std::string_view query, const BuiltinShortcut& builtin) {
  const auto at = std::ranges::find(kBuiltins, builtin.name, &BuiltinShortcut::name);
  if (at == std::end(kBuiltins)) return false;
  const std::vector<std::string>& texts = builtin_index()[std::size_t(at - std::begin(kBuiltins))];
  return !texts.empty() && shortcut_row_matches(query, texts);
}

// Keeps the label order of row_index. The texts are folded, and the page folds its query the same
// way before calling.
std::vector<ShortcutRow> sorted_shortcut_rows(std::string_view query) {
  std::vector<ShortcutRow> out;
  for (const IndexedRow& r : row_index())
    if (shortcut_row_matches(query, r.texts)) out.push_back(r.row);
  return out;
}

std::vector<std::string> conflicting_names(std::span<const std::string> names, std::string_view own) {
  std::vector<std::string> out;
  for (const std::string& n : names)
    if (n != own) out.emplace_back(action_label(n));
  return out;
}

// Reads a batch of presses in order and empties it, including the releases and text it ignores.
// The last bindable chord wins, and the outputs are only ever set, not cleared, so the caller
// initialises them; one batch can set all three.
void read_captured_chord(std::vector<InputEvent>& events, bool& cancel, std::optional<KeyChord>& chord,
                         bool& needs_modifier) {
  for (const InputEvent& e : events) {
    if (e.kind != InputEventKind::Key || !e.pressed || !e.key) continue;
    // Escape cancels only without Ctrl, Shift or Alt. With one of them it goes through the
    // bindable check like other keys.
    if (*e.key == Key::Escape && !e.mods.ctrl && !e.mods.shift && !e.mods.alt) {
      cancel = true;
      continue;
    }
    const KeyChord c{e.mods.ctrl, e.mods.shift, e.mods.alt, false, *e.key};
    if (is_bindable_chord(c)) chord = c;
    else needs_modifier = true;
  }
  events.clear();
}

// True only while an action's editor is open on this page. An open reference row has nothing to
// record, so its keys keep going to the rest of the window.
bool shortcut_capture_active(const SettingsView& view) {
  if (view.page != SettingsPage::KeyboardShortcuts || !view.shortcuts) return false;
  const ShortcutCapture& c = view.shortcuts->capture;
  return c.state != State::Idle && find_action(c.target) != nullptr;
}

void take_shortcut_capture_keys(App& app, FrameInput& input) {
  take_shortcut_capture_keys(app.settings_view ? &*app.settings_view : nullptr, input);
}

void take_shortcut_capture_keys(SettingsView* view, FrameInput& input) {
  if (!view || !shortcut_capture_active(*view)) return;
  auto& events = input.mutable_events();
  auto& stash = view->shortcuts->captured_keys;
  // Text events go along with the keys; otherwise the letter of a pressed chord could still be
  // typed into a text field such as the search box. Other kinds of event stay in the input.
  std::erase_if(events, [&](InputEvent& e) {
    if (e.kind != InputEventKind::Key && e.kind != InputEventKind::Text) return false;
    stash.push_back(std::move(e));
    return true;
  });
}

void keyboard_shortcuts_page(SettingsView& view, std::optional<SettingsAction>& action) {
  if (!view.shortcuts) view.shortcuts = std::make_shared<ShortcutsPageState>();
  ShortcutsPageState& page = *view.shortcuts;
  ShortcutCapture& capture = page.capture;
  settings_page_header("Keyboard shortcuts", "Every bound action, searchable.");
  keyboard_header_row(page.search);
  ImGui::Dummy(ImVec2(0, 14));
  const std::string_view trimmed = core::trim(page.search);
  const std::string query = shortcut_search_fold(trimmed);
  const std::vector<ShortcutRow> rows = sorted_shortcut_rows(query);
  std::vector<const BuiltinShortcut*> builtins;
  for (const BuiltinShortcut& b : kBuiltins)
    if (reference_row_matches(query, b)) builtins.push_back(&b);
  if (rows.empty() && builtins.empty()) {
    const std::string line = fmt::format("No shortcut matches \u201c{}\u201d.", trimmed);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ui::FontId font = ui::proportional_font(12);
    settings_paint([&](ui::Painter& p) { paint_text_left(p, at.x, at.y + 8, line, font, C::muted_text()); });
    ImGui::Dummy(ImVec2(ui::text_width(line, font), 16));
  }
  const ChordUsageMap& conflicts = conflicts_for(capture);
  if (capture.state != State::Idle && find_action(capture.target)) {
    bool cancel = false, needs_modifier = false;
    std::optional<KeyChord> chord;
    read_captured_chord(page.captured_keys, cancel, chord, needs_modifier);
    // The cancel is applied last, so it wins within a batch: Ctrl+K and Escape arriving in the
    // same frame leave the capture Idle.
    if (chord) capture.state = State::Chord, capture.chord = *chord;
    if (needs_modifier) push_toast_text("A shortcut needs Ctrl or Alt \u2014 or an F-key. That key is for typing.");
    if (cancel) capture.state = State::Idle;
  }
  // Also runs when nothing is being captured, so keys left over from a closed editor can't be
  // recorded by the next one.
  page.captured_keys.clear();
  EditorOut out;
  keyboard_reference_editor(rows, builtins, capture, conflicts, out);
  // Closing takes precedence over a row click. A click on the row already open is ignored and
  // keeps its recorded chord, while a click on another row moves the capture there and drops an
  // unsaved one.
  if (out.close) {
    capture.state = State::Idle;
  } else if (out.clicked && (capture.state == State::Idle || *out.clicked != capture.target)) {
    capture.target = *out.clicked;
    capture.state = State::Waiting;
  }
  ImGui::Dummy(ImVec2(0, 14));
  cheat_sheet_row(action);
}

}  // namespace drav::app
