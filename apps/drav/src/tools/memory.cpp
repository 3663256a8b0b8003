/*
 * Draws the Memory tab and carries out its relay requests and its export file. Drawing code runs
 * inside the frame and never waits on the relay: rows hand back a MemoryAction, show_memory_body
 * gives it to a worker thread, and the worker answers with a MemoryEvent that drain_memory_events
 * picks up in a later frame. The jobs started here share the single receiver panel.memory_events,
 * so starting one replaces whatever receiver was there. Workers get copies of the ids they need
 * and do not touch the panel. Until memory consent is given, the consent card takes the place of
 * the whole tab.
 */
#include "tools/memory.h"

#include <imgui.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>

#include "agent/relay_client/account/list_texts.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/tools/project_memory.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/tooltips.h"
#include "app/chrome/panel_parts.h"
#include "app/settings_view/widgets.h"
#include "drav/core/atomic_file.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/color.h"
#include "drav/ui/theme.h"
#include "drav/ui/widgets.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "tools/mod.h"

namespace drav::tools {
namespace {

namespace fs = std::filesystem;
using ui::rgb;
using ui::themed;

// Both ends count as success: 200 and 299 pass, 300 does not.
bool ok_status(long status) { return status >= 200 && status <= 299; }

// The path is appended to the base URL as it stands, so callers must encode variable parts first,
// as update_project_memory does with memory_id_segment. The result comes back directly, which is
// why the callers are worker bodies and not drawing code.
core::HttpResult memory_request(std::string method, std::string path, std::string body,
                                               std::chrono::seconds timeout) {
  core::HttpRequest r;
  r.method = std::move(method);
  r.url = relay::relay_base_url() + path;
  r.headers.emplace_back("content-type", "application/json");
  r.body = std::move(body);
  r.total_timeout = timeout;
  return relay::send_relay_request(relay::add_relay_auth(std::move(r)));
}

// The account's folder: where the consent marker and the export go.
std::optional<fs::path> account_folder() {
  // A bare relative name such as "conversations" has no parent, so there is no account folder to
  // name and the caller must handle nullopt.
  const fs::path convos = settings::account_conversations_dir();
  if (!convos.has_parent_path()) return std::nullopt;
  return convos.parent_path();
}

// Runs the body on its own thread and makes its channel the one the panel listens to. An older job
// may still be running, but its events no longer reach the panel. The body receives the sender by
// move, so the channel disconnects once the body is done with it, and drain_memory_events then
// drops the receiver.
void start_memory_worker(ToolsPanel& panel, auto body) {
  auto [tx, rx] = core::make_channel<MemoryEvent>(std::nullopt);
  panel.memory_events = std::move(rx);
  core::spawn_named_or_log("drav-memory-job",
                           [body = std::move(body), tx = std::move(tx)]() mutable { body(std::move(tx)); });
}

ui::Rgba accent() { return ui::accent_color(); }
ui::Rgba danger() { return themed(rgb(179, 36, 47), rgb(224, 108, 117)); }
ui::Rgba green() { return themed(rgb(15, 110, 42), rgb(180, 250, 114)); }
ui::Rgba row_hover() { return themed(rgb(237, 239, 244), rgb(30, 30, 30)); }

// Paints a text button by hand over an invisible ImGui item, which supplies the hit test and the
// layout space. The label is also the ImGui ID, so two buttons in one window need different labels
// or different ID scopes. True comes on the frame of the press, not on release.
bool memory_button(const char* label, ui::Rgba colour) {
  const ui::FontId font = ui::proportional_font(11.5f);
  // 8 px of padding on each side of the text. show_shared_notes repeats this sum to place its
  // buttons from the right, so the two must change together.
  const float w = ui::text_width(label, font) + 16;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::Rect r{{at.x, at.y}, {at.x + w, at.y + 22}};
  ImGui::PushID(label);
  ImGui::InvisibleButton("mem_btn", ImVec2(w, 22));
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  ui::DrawListPainter p = ui::window_painter();
  if (hovered) {
    p.rect(r, 5, row_hover(), ui::Stroke{});
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  p.text(r.center(), label, font, colour);
  return ImGui::IsItemClicked(ImGuiMouseButton_Left);
}

// The button is centred on c and moves the layout cursor there, so the caller must put the cursor
// back afterwards. The index keeps buttons that share an id apart from row to row.
bool memory_icon_button(const char* glyph, const char* id, int index, ui::Vec2 c) {
  const ui::Rect r{{c.x - 10, c.y - 10}, {c.x + 10, c.y + 10}};
  ImGui::SetCursorScreenPos(ImVec2(r.min.x, r.min.y));
  ImGui::PushID(index);
  ImGui::InvisibleButton(id, ImVec2(20, 20));
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  ui::DrawListPainter p = ui::window_painter();
  if (hovered) p.rect(r, 4, themed(rgb(221, 226, 236), rgb(42, 42, 42)), ui::Stroke{});
  p.text(c, glyph, ui::proportional_font(12), hovered ? ui::strong_text_color() : ui::muted_text_color());
  return ImGui::IsItemClicked(ImGuiMouseButton_Left);
}

// Returns the state the section should have next, and the caller stores it back. The ID comes from
// the title alone, so it stays the same when the count changes.
bool memory_section_header(const char* title, std::size_t count, bool open, float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushID(title);
  ImGui::InvisibleButton("mem_sec", ImVec2(width, 24));
  ImGui::PopID();
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ui::DrawListPainter p = ui::window_painter();
  const float cy = at.y + 12;
  app::paint_text_left(p, at.x + 14, cy, open ? "\u2304" : "\u203A", ui::proportional_font(11), ui::muted_text_color());
  app::paint_text_left(p, at.x + 30, cy, std::string(title) + "  (" + std::to_string(count) + ")",
                       ui::proportional_font(10.5f), ui::muted_text_color());
  return ImGui::IsItemClicked(ImGuiMouseButton_Left) ? !open : open;
}

void memory_empty_line(const char* text) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ui::DrawListPainter p = ui::window_painter();
  app::paint_text_left(p, at.x + 16, at.y + 8, text, ui::proportional_font(11), ui::muted_text_color());
  // Painted text takes no layout space, so the 20 px line is reserved here.
  ImGui::Dummy(ImVec2(1, 16 + 4));
}

// Returns the x where the next text may start. With text 20 px wide at x = 100, the box runs from
// 100 to 130 and the result is 136.
float memory_kind_badge(ui::Painter& p, std::string_view kind, float x, float cy) {
  const ui::FontId font = ui::monospace_font(8.5f);
  const float w = ui::text_width(kind, font) + 10;
  const ui::Rect box{{x, cy - 7}, {x + w, cy + 7}};
  p.rect(box, 3, themed(rgb(221, 226, 236), rgb(42, 42, 42)), ui::Stroke{1, themed(rgb(234, 238, 247), rgb(48, 48, 48))});
  app::paint_text_left(p, x + 5, cy, kind, font, ui::muted_text_color());
  return box.max.x + 6;
}

// Shown in place of the tab until the button is pressed.
void draw_consent_card(ToolsPanel& panel, ui::Rect body) {
  ImGui::SetCursorScreenPos(ImVec2(body.min.x + 14, body.min.y + 8));
  const float w = body.width() - 28;
  ui::DrawListPainter p = ui::window_painter();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  app::paint_text_left(p, at.x, at.y + 8, "Agent memory", ui::proportional_font(13), ui::strong_text_color());
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 16 + 6));
  // The wrap position is in the panel's own coordinates, not the screen's.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
  {
    ui::FontScope font(ui::proportional_font(11.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
    ImGui::TextWrapped(
        "Qualifying conversation summaries are processed by OpenAI to generate embeddings so the agent can recall "
        "relevant context across sessions. Tool outputs (file reads, command results) are never sent.");
    ImGui::PopStyleColor();
  }
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(1, 10));
  // After a Dummy the cursor goes back to the window's left edge, so only its y is kept and x is
  // set to the card's margin again.
  ImGui::SetCursorScreenPos(ImVec2(at.x, ImGui::GetCursorScreenPos().y));
  // The marker file answers has_memory_consent at the next start, and the flag opens the tab from
  // the next frame on.
  if (memory_button("Got it", accent())) {
    write_memory_consent();
    panel.memory_consent = true;
  }
}

// Draws the on/off pill and flips it on a press. The knob's centre sits 8 px in from either end of
// the 34 px pill, so at x + 26 when on and x + 8 when off.
void draw_memory_switch(MemoryTabState& m) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::Rect pill{{at.x, at.y + 3}, {at.x + 34, at.y + 19}};
  ImGui::InvisibleButton("mem_pill", ImVec2(34, 22));
  const bool hovered = ImGui::IsItemHovered();
  ui::DrawListPainter p = ui::window_painter();
  const bool on = m.memory_switch;
  p.rect(pill, 8, on ? green() : themed(rgb(210, 213, 220), rgb(55, 55, 55)), ui::Stroke{});
  const ui::Rgba knob = on ? themed(rgb(255, 255, 255), rgb(5, 5, 5)) : rgb(255, 255, 255);
  p.circle(ui::Vec2{on ? pill.max.x - 8 : pill.min.x + 8, pill.center().y}, 6, knob, ui::Stroke{});
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    agent::show_text_tooltip(pill, on ? "Memory ON \u2014 this conversation recalls + saves notes"
                                      : "Memory OFF for this conversation");
  }
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
    // The flag records that the user touched the switch. A second click restores the value but
    // leaves the flag set.
    m.memory_switch = !m.memory_switch;
    m.memory_switch_flipped = true;
  }
}

// Lays out one 22 px line: title and switch from the left, buttons from the right. With a width of
// 300, a clear_w of 60 and an export_w of 50, "Clear all" starts at 228 and "Export" at 170.
void show_shared_notes(ToolsPanel& panel, float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ui::DrawListPainter p = ui::window_painter();
  app::paint_text_left(p, at.x + 16, at.y + 11, "SHARED NOTES", ui::proportional_font(10), ui::muted_text_color());
  ImGui::SetCursorScreenPos(ImVec2(at.x + 16 + ui::text_width("SHARED NOTES", ui::proportional_font(10)) + 8, at.y));
  draw_memory_switch(panel.memory);
  const ui::FontId font = ui::proportional_font(11.5f);
  const float clear_w = ui::text_width("Clear all", font) + 16;
  const float export_w = ui::text_width("Export", font) + 16;
  ImGui::SetCursorScreenPos(ImVec2(at.x + width - 12 - clear_w, at.y));
  // Nothing is deleted yet. The flag makes show_memory_body draw the dialog at the end of this
  // same frame.
  if (memory_button("Clear all", danger())) panel.memory.confirm_clear = true;
  ImGui::SetCursorScreenPos(ImVec2(at.x + width - 12 - clear_w - 8 - export_w, at.y));
  // The job takes its own copy of the project id, because the panel may change while the export
  // runs.
  if (memory_button("Export", ui::muted_text_color()))
    start_memory_worker(panel, [id = panel.project_id](core::Sender<MemoryEvent> tx) mutable {
      export_memories_jsonl(std::move(tx), std::move(id));
    });
  // The buttons were placed from right to left, so the cursor is set below the line by hand.
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 22));
}

// Draws one note on two lines and, under the mouse, its pin, delete and edit buttons. Pin and
// delete come back as an action for the caller to run, while edit only changes the tab's state.
std::optional<MemoryAction> draw_note_row(ToolsPanel& panel, std::size_t index, float width) {
  MemoryTabState& m = panel.memory;
  const MemoryRow& row = m.rows[index];
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::Rect r{{at.x, at.y}, {at.x + width, at.y + 46}};
  ImGui::PushID(static_cast<int>(index));
  ImGui::Dummy(ImVec2(width, 46));
  // Tests the rectangle and not the item, because the icon buttons lie on top of the row and would
  // take an item's hover away. The flag keeps the row hovered while one of those buttons is held
  // down; otherwise the buttons would vanish during the press.
  const bool hovered = ImGui::IsMouseHoveringRect(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y)) &&
                       ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  ImGui::PopID();
  // The icon buttons below move the cursor, so the position under the row is kept here and
  // restored after them.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  ui::DrawListPainter p = ui::window_painter();
  if (hovered) p.rect(ui::Rect{{r.min.x + 8, r.min.y}, {r.max.x - 8, r.max.y}}, 5, row_hover(), ui::Stroke{});
  if (row.pinned) p.text(ui::Vec2{r.min.x + 12 + 5, r.min.y + 14}, "\U0001F4CC", ui::proportional_font(10), accent());
  const std::string first(core::truncate_chars(row.preview, 72));
  app::paint_text_left(p, r.min.x + (row.pinned ? 30 : 14), r.min.y + 14, first, ui::monospace_font(12),
                       ui::strong_text_color());
  const float cy = r.max.y - 13;
  float x = r.min.x + 16;
  // The badge replaces the default start of the author text with its own right edge plus a gap.
  if (!row.kind.empty()) x = memory_kind_badge(p, row.kind, r.min.x + 14, cy) + 2;
  std::string second = row.author;
  if (!row.age.empty()) second += " \u00B7 " + row.age;
  app::paint_text_left(p, x, cy, second, ui::proportional_font(10), ui::muted_text_color());
  std::optional<MemoryAction> action;
  if (hovered) {
    const int i = static_cast<int>(index);
    // Only the pinned field is set in this Update, so the note's text is left out of the request.
    if (memory_icon_button(row.pinned ? "\U0001F4CD" : "\U0001F4CC", "mem_pin", i, ui::Vec2{r.max.x - 18, r.center().y}))
      action = memory_action::Update{row.id, std::nullopt, !row.pinned};
    if (memory_icon_button("\U0001F5D1", "mem_del", i, ui::Vec2{r.max.x - 42, r.center().y}))
      action = memory_action::Delete{row.id};
    if (memory_icon_button("\u270E", "mem_edit_btn", i, ui::Vec2{r.max.x - 66, r.center().y})) {
      // Editing starts from the whole note, not the shortened preview. From the next frame
      // show_memory_tab draws the editor for this id, and text left from an earlier edit is
      // overwritten.
      m.editing = row.id;
      m.edit_text = row.note;
    }
  }
  ImGui::SetCursorScreenPos(after);
  ImGui::Dummy(ImVec2(1, 2));
  return action;
}

// Requires m.editing to hold an id. If the filter hides the note meanwhile, the editing state
// stays, and the editor returns with its text once the note matches again.
std::optional<MemoryAction> draw_row_editor(MemoryTabState& m, float width) {
  std::optional<MemoryAction> action;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(at.x + 12, at.y));
  ImGui::BeginGroup();
  {
    ui::FontScope font(ui::monospace_font(12));
    // The note id is part of the widget id, so ImGui keeps separate input state for each note.
    const std::string id = "##mem_edit" + *m.editing;
    ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
    (void)ui::text_field(id, m.edit_text, {}, true, width - 24, ImGui::GetTextLineHeight() * 3 + 8);
    ImGui::PopStyleColor();
  }
  if (memory_button("Save", accent())) {
    // The action copies the id and text before editing is reset, since the reset destroys the id.
    // The pinned field stays empty so that saving text does not touch the pin.
    action = memory_action::Update{*m.editing, m.edit_text, std::nullopt};
    m.editing.reset();
  }
  ImGui::SameLine(0, 6);
  if (memory_button("Cancel", ui::muted_text_color())) m.editing.reset();
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(1, 4));
  return action;
}

// Draws both sections and returns at most one action for the frame; should two rows give one, the
// later row wins.
std::optional<MemoryAction> show_memory_tab(ToolsPanel& panel, float width) {
  MemoryTabState& m = panel.memory;
  std::optional<MemoryAction> action;
  m.context_open = memory_section_header("ACTIVE SESSION CONTEXT", m.recalled.size(), m.context_open, width);
  if (m.context_open) {
    if (m.recalled.empty()) memory_empty_line("No memory recalled for the last turn.");
    ui::DrawListPainter p = ui::window_painter();
    for (const relay::RecalledMemory& r : m.recalled) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(width, 26));
      std::string right = r.similarity_pct ? std::to_string(r.similarity_pct) + "% match" : "";
      if (!right.empty() && !r.age.empty()) right += " \u00B7 ";
      right += r.age;
      const ui::FontId font = ui::proportional_font(9.5f);
      // The right-hand text is measured first because the snippet gets what is left. With a width
      // of 300 and a right text 80 px wide, right_x is 208 px in and the snippet may take 208 - 8
      // - 16 = 184 px.
      const float right_x = at.x + width - 12 - ui::text_width(right, font);
      app::paint_text_left(p, right_x, at.y + 13, right, font, ui::muted_text_color());
      // The first 66 characters, cut short of the match and age.
      const ui::FontId mono = ui::monospace_font(11.5f);
      const std::string snippet = agent::truncate_to_width(core::truncate_chars(r.snippet, 66), right_x - 8 - (at.x + 16),
                                                           [&](std::string_view t) { return ui::text_width(t, mono); });
      app::paint_text_left(p, at.x + 16, at.y + 13, snippet, mono, themed(rgb(61, 64, 70), rgb(190, 190, 190)));
    }
    ImGui::Dummy(ImVec2(1, 6));
  }
  // Worked out anew each frame from the rows and the filter, so the header counts matching notes,
  // not all of them. The positions hold for the whole loop because rows are replaced only in
  // drain_memory_events, which runs before drawing.
  const std::vector<std::size_t> shown = shown_memory_rows(m.rows, m.filter);
  m.notes_open = memory_section_header("ALL NOTES", shown.size(), m.notes_open, width);
  if (m.notes_open) {
    if (shown.empty()) {
      const auto line = all_notes_empty_line(m.loading, !m.rows.empty(), settings::relay_token().has_value());
      memory_empty_line(line ? line->c_str() : "");
    } else
      for (const std::size_t i : shown) {
        // The edited note is found by id and not by position, so a new list or another order does
        // not move the editor to a different note.
        if (m.editing && *m.editing == m.rows[i].id) {
          if (auto a = draw_row_editor(m, width)) action = std::move(a);
        } else if (auto a = draw_note_row(panel, i, width)) {
          action = std::move(a);
        }
      }
    ImGui::Dummy(ImVec2(1, 8));
  }
  return action;
}

// Draws a dimming window over the whole display and the dialog centred above it. Both are windows
// of their own, so this must run outside the list's child window.
void delete_all_data_dialog(ToolsPanel& panel) {
  MemoryTabState& m = panel.memory;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(screen);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 140));
  ImGui::Begin("##mem_backdrop", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  // The colour is taken when the window begins, so it can be popped at once and does not reach the
  // dialog.
  ImGui::PopStyleColor();
  const bool backdrop_clicked = ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  ImGui::End();
  ImGui::SetNextWindowPos(ImVec2(screen.x / 2, screen.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // 360 px of text plus the 20 px padding on both sides. A height of 0 lets ImGui fit the window
  // to its content.
  ImGui::SetNextWindowSize(ImVec2(360 + 40, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 16));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::card_fill_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::border_color().packed());
  ImGui::Begin("##mem_clear_dialog", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360);
  // The text goes through "%s", so a percent sign in it would be printed and not read as a format.
  auto text = [](ui::FontId font, ui::Rgba colour, const char* t) {
    ui::FontScope f(font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
    ImGui::TextWrapped("%s", t);
    ImGui::PopStyleColor();
  };
  text(ui::proportional_font(14), ui::strong_text_color(), "Delete all my data?");
  ImGui::Dummy(ImVec2(1, 8));
  text(ui::proportional_font(11.5f), ui::muted_text_color(),
       "This permanently deletes all your saved memory notes on the server and every saved conversation on this "
       "device.");
  ImGui::Dummy(ImVec2(1, 6));
  ui::Rgba faint = themed(rgb(86, 87, 93), rgb(140, 140, 140));
  faint.a = 230;
  text(ui::proportional_font(10.5f), faint,
       "It does NOT delete your account, revoke your session, or remove shell sessions you never submitted to the "
       "agent.");
  ImGui::Dummy(ImVec2(1, 14));
  // Both buttons are read before the window ends, and the answers are acted on only after the
  // style stacks are balanced again.
  const bool everything = memory_button("Delete everything", danger());
  ImGui::SameLine(0, 10);
  const bool cancel = memory_button("Cancel", ui::muted_text_color());
  ImGui::PopTextWrapPos();
  const bool inside = ImGui::IsWindowHovered();
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  // Closing the dialog does not wait for the server. The rows stay on screen until the Cleared
  // event arrives, and that event also says whether local conversations are to go.
  if (everything) {
    m.confirm_clear = false;
    start_memory_worker(panel, [](core::Sender<MemoryEvent> tx) { clear_memory_worker(std::move(tx)); });
  } else if (cancel || (backdrop_clicked && !inside)) {
    m.confirm_clear = false;
  }
}

}  // namespace

// Prepares the texts a row needs, so drawing does not redo this work each frame. The search key
// covers the whole note, so the filter also finds words beyond the preview. The age is fixed at
// conversion and moves on only when the list is fetched again.
MemoryRow memory_row_from_item(const relay::MemoryItem& item) {
  MemoryRow r;
  r.id = item.id;
  r.note = item.note;
  r.preview = relay::one_line_excerpt(item.note, relay::kMemorySnippetChars);
  r.search_key = core::to_lower(item.note);
  r.author = item.author.empty() ? "agent" : item.author;
  r.age = relay::compact_duration_text(item.created_at);
  r.kind = core::to_upper(item.mem_type);
  r.pinned = item.pinned;
  return r;
}

// The marker lies beside the conversations folder: "/data/a/conversations" gives
// "/data/a/memory_consent". Without a parent it falls back to the current directory, whereas
// account_folder gives nothing.
fs::path memory_consent_path() {
  const fs::path convos = settings::account_conversations_dir();
  return (convos.has_parent_path() ? convos.parent_path() : fs::path(".")) / "memory_consent";
}

// Only the file's existence counts; its content is not read. An error while looking reads as no
// consent, so the card is shown.
bool has_memory_consent() {
  std::error_code ec;
  (void)fs::status(memory_consent_path(), ec);
  return !ec && fs::exists(memory_consent_path(), ec);
}

void write_memory_consent() {
  const fs::path path = memory_consent_path();
  std::error_code ec;
  // The account folder may not exist yet, and the write needs it. The error code keeps a failure
  // here from throwing into the frame.
  fs::create_directories(path.parent_path(), ec);
  (void)core::replace_file_atomically(path, "1");  // without it the card returns next start
}

// Loading is tested before sign-in, so the sign-in hint waits until a running list has ended.
std::optional<std::string> all_notes_empty_line(bool loading, bool any_row, bool signed_in) {
  if (loading && !any_row) return "Loading\u2026";
  return signed_in ? "No saved notes yet for this project." : "Sign in to use memory.";
}

// An empty filter is found in every key, so it shows all rows. The sort is stable: if rows 1 and 3
// of four are pinned, the result is 1, 3, 0, 2, with the list's own order kept inside each group.
std::vector<std::size_t> shown_memory_rows(const std::vector<MemoryRow>& rows, std::string_view filter) {
  const std::string f = core::to_lower(filter);
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].search_key.find(f) != std::string::npos) shown.push_back(i);
  std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) { return rows[a].pinned && !rows[b].pinned; });
  return shown;
}

std::string memory_id_segment(std::string_view id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : id) {
    // Bytes from 0x80 up may be negative as plain char, and the shift would then give a wrong
    // index into kHex.
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      // "a/b" becomes "a%2Fb", so a slash in an id cannot start a new path segment. A two-byte
      // character such as C3 A9 becomes "%C3%A9".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Serves both the deletion of one note and of all notes; the body decides which. It blocks for up
// to 20 seconds.
DeleteAnswer delete_project_memory(std::string_view compact_body) {
  auto answer = memory_request("POST", "/v1/memory/delete", std::string(compact_body), std::chrono::seconds(20));
  DeleteAnswer out;
  if (!answer || !ok_status(answer->status)) return out;
  // Success rests on the status alone. A 2xx answer whose body is not a JSON object still counts
  // as ok, with a count of 0 and no request to delete conversations.
  out.ok = true;
  const auto j = json::parse_value(answer->body);
  if (!j || !j->is_object()) return out;
  // The parser stores signed and unsigned integers as different types, so each is read as its own.
  // A negative count is ignored and leaves 0.
  if (auto it = j->find("deleted"); it != j->end() && it->is_number_integer()) {
    if (it->is_number_unsigned()) out.deleted = static_cast<std::uint32_t>(it->get<std::uint64_t>());
    else if (it->get<std::int64_t>() >= 0) out.deleted = static_cast<std::uint32_t>(it->get<std::int64_t>());
  }
  if (auto it = j->find("client_action"); it != j->end() && it->is_string())
    out.delete_conversations = it->get_ref<const std::string&>() == "delete_conversations";
  return out;
}

// Sends only the fields that are set, so pinning sends {"pinned":true} and leaves the text alone.
// Invalid UTF-8 is replaced during the dump; the default handling would throw on the worker
// thread.
void update_project_memory(const memory_action::Update& update) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  if (update.content) body["content"] = *update.content;
  if (update.pinned) body["pinned"] = *update.pinned;
  // The answer tells nothing the next list does not.
  (void)memory_request("PATCH", "/v1/memory/" + memory_id_segment(update.id),
                       body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), relay::kMemoryTimeout);
}

std::string memories_jsonl(const std::vector<relay::MemoryItem>& items) {
  std::string out;
  for (const relay::MemoryItem& m : items) {
    const nlohmann::json line = {{"author", m.author}, {"created_at", m.created_at}, {"id", m.id},
                                 {"mem_type", m.mem_type}, {"note", m.note}, {"pinned", m.pinned},
                                 {"project_id", m.project_id}};
    // The dump escapes line breaks inside a note, which is what keeps each note on one line.
    out += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '\n';
  }
  return out;
}

void project_identity_worker(core::Sender<MemoryEvent> reply, fs::path folder) {
  (void)reply.send(memory_event::ProjectId{relay::project_id_of_folder(folder)});  // a closed tab takes nothing
}

// The change is finished before the list is fetched, so the list shows its effect. If the change
// failed, the fetched list still shows the note as the server has it.
void memory_action_worker(core::Sender<MemoryEvent> reply, std::string project_id, MemoryAction action) {
  if (const auto* d = std::get_if<memory_action::Delete>(&action)) {
    (void)delete_project_memory(nlohmann::json{{"id", d->id}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } else {
    update_project_memory(std::get<memory_action::Update>(action));
  }
  (void)reply.send(memory_event::NotesListed{relay::fetch_project_memory(project_id)});  // a closed tab takes nothing
}

void clear_memory_worker(core::Sender<MemoryEvent> reply) {
  const DeleteAnswer a = delete_project_memory(R"({"all":true})");
  (void)reply.send(memory_event::Cleared{a.ok, a.delete_conversations});  // a closed tab takes nothing
}

// Fetches the notes afresh and does not use the rows on screen, so a filter has no effect on the
// export. Each way out sends exactly one Exported event, and one without a value reads as "Export
// failed.".
void export_memories_jsonl(core::Sender<MemoryEvent> reply, std::string project_id) {
  const auto items = relay::fetch_project_memory(project_id);
  const auto folder = account_folder();
  if (!folder) {
    (void)reply.send(memory_event::Exported{});
    return;
  }
  const fs::path path = *folder / "memories_export.jsonl";
  std::error_code ec;
  fs::create_directories(*folder, ec);
  // Opening for writing empties an earlier export, and binary mode keeps the line ends as plain
  // LF.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    (void)reply.send(memory_event::Exported{});
    return;
  }
  const std::string text = memories_jsonl(items);
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The file is closed whether or not the write succeeded. The result matters because buffered
  // bytes may reach the disk only now, so a full disk can first show here.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    (void)reply.send(memory_event::Exported{});
    return;
  }
  (void)reply.send(memory_event::Exported{std::pair{items.size(), path}});  // a closed tab takes nothing
}

// Draws the tab from top to bottom: notes line, notice, search field and scrolling list. The
// actions are handled here with workers, so the caller gets no PanelAction.
std::optional<PanelAction> show_memory_body(ToolsPanel& panel, ui::Rect body) {
  if (!panel.memory_consent) {
    draw_consent_card(panel, body);
    return std::nullopt;
  }
  const float width = body.width();
  ImGui::SetCursorScreenPos(ImVec2(body.min.x, body.min.y + 8));
  show_shared_notes(panel, width);
  ImGui::Dummy(ImVec2(1, 8));
  if (const std::string* notice = live_notice(panel)) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ui::DrawListPainter p = ui::window_painter();
    app::paint_text_left(p, at.x + 14, at.y + 7, *notice, ui::proportional_font(10.5f), green());
    ImGui::Dummy(ImVec2(1, 14 + 6));
  }
  const ImVec2 field_at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(field_at.x + 10, field_at.y));
  const auto field =
      app::focus_text_field("mem_search", panel.memory.filter, "Search notes", true, panel.focus_request, width - 20);
  settle_focus_request(panel, field.focused);
  ImGui::Dummy(ImVec2(1, 8));
  const float top = ImGui::GetCursorScreenPos().y;
  ImGui::SetCursorScreenPos(ImVec2(body.min.x, top));
  // The list gets the height left below the search field. The minimum of 1 matters because ImGui
  // reads a child height of 0 or less as relative to the remaining space.
  ImGui::BeginChild("mem_list", ImVec2(width, std::max(1.0f, body.max.y - top)), false, ImGuiWindowFlags_NoBackground);
  const auto action = show_memory_tab(panel, width);
  ImGui::EndChild();
  // The worker starts once the list is drawn, and the refreshed rows arrive with its NotesListed
  // event.
  if (action)
    start_memory_worker(panel, [id = panel.project_id, a = *action](core::Sender<MemoryEvent> tx) mutable {
      memory_action_worker(std::move(tx), std::move(id), std::move(a));
    });
  // Comes last, so a press on "Clear all" in this frame already shows the dialog, and it begins
  // after the list's child window has ended.
  if (panel.memory.confirm_clear) delete_all_data_dialog(panel);
  return std::nullopt;
}

}  // namespace drav::tools
