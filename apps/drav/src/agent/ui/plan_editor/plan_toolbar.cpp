/*
 * Draws the contents of the selection toolbar and insert popups and loads the Drive listing that
 * the embed picker shows. A worker thread lists and sorts the objects, then stores them in a
 * shared slot under its mutex; the picker takes the same mutex on each frame and shows a waiting
 * row until the value is there. The drawing code does not change the document itself: choices
 * return in PlanInsertChoice, and the toolbar queues wrap edits or sets request fields in
 * PlanToolbarIo for its caller to act on.
 */
#include "agent/ui/plan_editor/plan_toolbar.h"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "agent/ui/plan_editor/plan_editor.h"
#include "agent/ui/plan_editor/plan_editor_state.h"
#include "agent/ui/plan_editor/plan_popup_rows.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/ui/text_editor.h"

namespace drav::agent {

bool drive_listing_done(DriveListingSlot& slot) {
  const std::lock_guard lock(slot.mutex);
  // Also true for a finished listing that found nothing: an empty vector differs from an absent
  // one.
  return slot.objects.has_value();
}

namespace {
// Full lower-casing; an ASCII name (the usual one) lower-cases the same without ICU.
std::string lower_name(std::string_view name) {
  // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed and would
  // pass as ASCII.
  if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(name);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
  }
  return core::to_lower(name);
}
}  // namespace

void sort_drive_objects(std::vector<DriveObject>& objects) {
  // Keys are made once, not in each comparison, and indices are sorted so that keys and objects
  // stay aligned. The names b, A, a give the keys b, a, a and the order 1, 2, 0, that is A, a, b.
  std::vector<std::string> keys;
  keys.reserve(objects.size());
  for (const DriveObject& o : objects) keys.push_back(lower_name(o.name));
  std::vector<std::size_t> order(objects.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<DriveObject> sorted;
  sorted.reserve(objects.size());
  // Each index occurs once in the order, so no object is moved from twice.
  for (const std::size_t i : order) sorted.push_back(std::move(objects[i]));
  objects = std::move(sorted);
}

void drive_listing_worker(const std::shared_ptr<DriveListingSlot>& slot, const std::filesystem::path& root) {
  std::vector<DriveObject> objects = list_drive_objects(root);
  sort_drive_objects(objects);
  // Locked only for the store. Holding the mutex while listing would make the picker, which locks
  // it to draw, wait for the disk.
  const std::lock_guard lock(slot->mutex);
  slot->objects = std::move(objects);
}

void drive_listing_worker(const std::shared_ptr<DriveListingSlot>& slot) {
  std::vector<DriveObject> objects = list_drive_objects();
  sort_drive_objects(objects);
  const std::lock_guard lock(slot->mutex);
  slot->objects = std::move(objects);
}

Result<core::JoinedThread> spawn_drive_listing(std::shared_ptr<DriveListingSlot> slot) {
  // The thread's function holds its own share of the slot, so the slot stays alive even if the
  // popup's side lets go of it while the listing runs.
  return core::spawn_joined("drive-listing", [slot = std::move(slot)] { drive_listing_worker(slot); });
}

std::optional<DriveObject> draw_drive_object_rows(std::span<const DriveObject> objects) {
  std::optional<DriveObject> chosen;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The rows share one button name, and objects may have equal names too, so the index keeps
    // their ids apart.
    ImGui::PushID(static_cast<int>(i));
    // The object is copied, so the choice stays valid after the caller releases the slot's lock.
    if (plan_drive_object_row(objects[i].name, objects[i].kind_label)) chosen = objects[i];
    ImGui::PopID();
  }
  return chosen;
}

PlanInsertChoice draw_plan_insert_popup(std::span<const InsertEntry> entries, std::int32_t selected,
                                        bool embed_list_open, DriveListingSlot* listing) {
  PlanInsertChoice choice;
  if (!embed_list_open) {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (plan_entry_row(entries[i], std::int32_t(i) == selected, 220.0f)) choice.entry = entries[i];
    return choice;
  }
  // From here on entries and selected are ignored. A null listing shows the same waiting row as
  // one that has not finished.
  choice.view = PlanPopupView::Reading;
  if (!listing) {
    plan_status_row("Reading Drav Drive\xE2\x80\xA6", 280.0f);
    return choice;
  }
  // Held until the function returns, so the worker cannot store a list while its rows are being
  // read.
  const std::lock_guard lock(listing->mutex);
  if (!listing->objects) {
    plan_status_row("Reading Drav Drive\xE2\x80\xA6", 280.0f);
  } else if (listing->objects->empty()) {
    choice.view = PlanPopupView::Empty;
    plan_status_row("Nothing in Drav Drive yet", 280.0f);
  } else {
    choice.view = PlanPopupView::Objects;
    // One 30-point row per object up to ten rows, scrolling beyond that: 4 objects give 120, 25
    // give 300.
    const float h = std::min(300.0f, 30.0f * static_cast<float>(listing->objects->size()));
    ImGui::BeginChild("drive_objects", ImVec2(280.0f, h), false, ImGuiWindowFlags_NoBackground);
    choice.object = draw_drive_object_rows(*listing->objects);
    ImGui::EndChild();
  }
  return choice;
}

std::span<const PlanMark> plan_toolbar_marks() {
  // The order matters to draw_plan_toolbar_row: the first four become letter buttons and index 4
  // is the code button after the link.
  static constexpr std::array<PlanMark, 5> kMarks = {PlanMark{'B', "**", "**"}, PlanMark{'I', "*", "*"},
                                                     PlanMark{'U', "<u>", "</u>"}, PlanMark{'S', "~~", "~~"},
                                                     PlanMark{'`', "`", "`"}};
  return kMarks;
}

void draw_plan_toolbar_row(PlanToolbarIo& io) {
  const PlanPopupColors c = plan_popup_colors();
  const ui::Rgba teal = ui::themed(ui::rgb(0x0A, 0x6F, 0x9A), ui::rgb(0x1F, 0xA7, 0xD8));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f, 0.0f));
  auto p = ui::window_painter();
  // Only queues an edit over the selected range; without a selection or an edit list the click has
  // no effect. Clicking B asks for ** before and after the range.
  auto wrap = [&](const PlanMark& m) {
    if (io.selection && io.edits)
      io.edits->push_back(PlanEdit::wrap(io.selection->block, io.selection->from, io.selection->to, m.prefix, m.suffix));
  };
  const PlanToolbarButton turn = plan_toolbar_button("plan_turn_into", 38.0f);
  const float cy = turn.rect.center().y;
  p.text({turn.rect.min.x + 13.0f, cy}, "T", ui::bold_font(17.0f), teal);
  const float vx = turn.rect.max.x - 10.0f;
  const ui::Vec2 chevron[] = {{vx - 3.0f, cy - 1.5f}, {vx, cy + 1.5f}, {vx + 3.0f, cy - 1.5f}};
  p.polyline(chevron, false, ui::Stroke{1.3f, c.text});
  // Asks for the turn-into menu at the button's lower left corner.
  if (turn.clicked) io.turn_into = ui::Vec2{turn.rect.min.x, turn.rect.max.y};
  ImGui::SameLine();
  const ImVec2 sep = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(9.0f, 28.0f));
  p.line({sep.x + 4.5f, sep.y + 5.0f}, {sep.x + 4.5f, sep.y + 23.0f},
         ui::Stroke{1.0f, ui::themed(ui::rgb(0xD8, 0xD9, 0xDC), ui::rgb(0x2A, 0x2A, 0x2A))});
  const std::span<const PlanMark> marks = plan_toolbar_marks();
  for (std::size_t i = 0; i < 4; ++i) {
    ImGui::SameLine();
    char id[16];
    std::snprintf(id, sizeof id, "plan_mark_%c", marks[i].glyph);
    const PlanToolbarButton b = plan_toolbar_button(id, 28.0f);
    paint_letter_glyph(p, marks[i].glyph, b.rect.center(), c.text);
    if (b.clicked) wrap(marks[i]);
  }
  ImGui::SameLine();
  const PlanToolbarButton link = plan_toolbar_button("plan_link", 28.0f);
  paint_link_glyph(p, link.rect.center(), c.text);
  if (link.clicked) io.wants_link = true;
  ImGui::SameLine();
  const PlanToolbarButton code = plan_toolbar_button("plan_mark_code", 28.0f);
  paint_code_glyph(p, code.rect.center(), c.text);
  if (code.clicked) wrap(marks[4]);
  ImGui::PopStyleVar();
}

void draw_plan_link_field(PlanToolbarIo& io, std::uint64_t id_salt) {
  draw_plan_toolbar_row(io);
  // With the field closed, link_keys and committed_link keep whatever the caller set.
  if (!io.link) return;
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  const PlanPopupColors c = plan_popup_colors();
  ui::TextEditorOptions o;
  o.fixed_id = plan_widget_id("plan_link_field", id_salt, 0);
  o.hint = "Paste a link, then press Enter.";
  o.width = 240.0f;
  o.format.font = ui::proportional_font(13.0f);
  o.format.color = c.text;
  o.hint_color = c.muted;
  o.caret_color = c.accent;
  // Asked before the editor is drawn, because drawing may change the focus; the fixed id makes the
  // question possible that early.
  const bool had = ui::text_editor_has_focus(o.fixed_id);
  const ui::TextEditorOutput out = ui::text_editor(*io.link, o);
  // An empty field takes the keyboard when it had no focus before this frame and has none after
  // it. The lost_focus test keeps it from grabbing the focus back in the frame that gave it up.
  const bool asks = !had && !out.has_focus && !out.lost_focus && io.link->empty();
  if (asks) ui::request_text_editor_focus(o.fixed_id);
  // The asking frame counts too, so the handover leaves no frame in which the field seems not to
  // want the keys.
  io.link_keys = out.has_focus || asks;
  // Losing the focus by a click elsewhere commits nothing; Enter must have been pressed as well.
  // Enter in an empty field commits an empty string, which is not the same as no commit.
  if (out.lost_focus && out.enter_pressed) io.committed_link = std::string(core::trim(*io.link));
}

}  // namespace drav::agent
