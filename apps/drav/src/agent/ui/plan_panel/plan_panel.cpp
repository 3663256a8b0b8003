/*
 * Draws one session's plan side panel each frame and applies what the user does in it.
 * draw_plan_panel leaves early when there is no plan or this plan is hidden; otherwise it paints
 * the header, then any removal question, plan-mode band and orchestration card, each moving `top`
 * down, and gives the remaining height to the document. A plan with a file is shown as read-only
 * Markdown, while one without goes through the plan editor, whose result is written back to the
 * session after drawing. Hiding and pending removal are stored in s.plan_panel by plan hash, so
 * neither carries over to a plan with another hash. Editing state is kept separately in UI temp
 * memory, keyed by session.
 */
#include "agent/ui/plan_panel/plan_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "agent/agent_session.h"
#include "agent/state/pane_neighbours.h"
#include "agent/state/pane_state.h"
#include "agent/state/side_panel_item.h"
#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/helpers/palette.h"
#include "agent/ui/helpers/pending_kit.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/text_format.h"
#include "agent/ui/markdown_view/markdown.h"
#include "agent/ui/plan_editor/plan_editor.h"
#include "agent/ui/plan_editor/plan_popup_rows.h"
#include "agent/ui/plan_panel/plan_orchestration.h"
#include "agent/ui/plan_panel/plan_save.h"
#include "agent/ui/transcript/transcript.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/color.h"
#include "drav/ui/font_id.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

namespace {

constexpr float kPlanHeaderHeight = 35.0f;
// Counted in code points after whitespace has been collapsed, not in bytes, so a cut never splits
// a UTF-8 sequence.
constexpr std::size_t kExcerptChars = 160;

ui::Rgba panel_background() { return ui::themed(ui::rgb(0xF5, 0xF5, 0xF6), ui::rgb(0x05, 0x05, 0x05)); }
ui::Rgba plan_hairline() { return ui::themed(ui::rgb(0xD8, 0xD9, 0xDC), ui::rgb(0x1E, 0x1E, 0x1E)); }
ui::Rgba plan_green() { return ui::themed(ui::rgb(0x0F, 0x6E, 0x2A), ui::rgb(0xB4, 0xFA, 0x72)); }

ui::Rgba plan_chip_colour(const SidePanelItem& plan) {
  // The file test comes first because an attached document's chip shows a name, not a status, and
  // so ignores the status colour. Statuses 0 and 2, and values outside the known range, fall
  // through to green.
  if (plan.file) return secondary_text_color();
  switch (plan.status) {
    case 1: return ui::accent_color();
    case 3: return secondary_text_color();
    default: return plan_green();
  }
}

// ImGui::GetID hashes the string together with the current window's ID stack. The same name and
// salt therefore give another id inside a child window or a PushID scope, so code that shares
// state through this id must call it from the same scope.
std::uint32_t plan_salted_id(const char* name, std::uint64_t salt) {
  char id[64];
  std::snprintf(id, sizeof id, "%s##%llx", name, static_cast<unsigned long long>(salt));
  return ImGui::GetID(id);
}

// One line: every run of whitespace (line breaks included) becomes one space.
void plan_one_line_into(std::string_view text, std::string& out) {
  // `text` must not view `out`, which is emptied before the first read.
  out.clear();
  bool gap = false;
  for (const core::CodePoint c : core::code_points(text)) {
    if (core::is_white_space(c.value)) {
      // A gap is only noted here and written before the next visible character. Leading whitespace
      // is dropped because `out` is still empty, and trailing whitespace because nothing follows
      // it: "  a \n b " becomes "a b".
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    // Copies the source bytes of the code point as they stand rather than encoding its value
    // again.
    out.append(text.substr(c.offset, c.length));
  }
}

void prompt_excerpt_into(std::string_view prompt, std::string& out) {
  plan_one_line_into(prompt, out);
  std::size_t chars = 0;
  for (const core::CodePoint c : core::code_points(out)) {
    // True at the 161st code point, so a prompt of exactly 160 stays whole and a longer one keeps
    // 160 plus the ellipsis.
    if (chars++ == kExcerptChars) {
      out.resize(c.offset);
      out += "\xE2\x80\xA6";
      // The loop must end here: resizing and appending change the very string that the range is
      // walking.
      break;
    }
  }
}

void chip_text_into(const SidePanelItem& plan, std::string& out) {
  out.clear();
  if (plan.file) {
    std::string_view name = *plan.file;
    const std::size_t slash = name.find_last_of('/');
    // Keeps what follows the last slash, so "docs/a.md" gives "a.md". A path ending in a slash,
    // such as "docs/", is kept whole, since removing the prefix would leave an empty name.
    if (slash != std::string_view::npos && slash + 1 < name.size()) name.remove_prefix(slash + 1);
    out += "Document \xC2\xB7 ";
    // File names may hold arbitrary bytes, so an invalid one is converted before it reaches text
    // drawing.
    if (core::is_valid_utf8(name)) out += name;
    else out += core::from_utf8_lossy(name);
    return;
  }
  if (plan.status == 0) out += "\xE2\x80\xA2 ";
  if (plan.status == 2) out += "\xE2\x9C\x93 ";
  out += plan_status_text(plan.status);
}

// Texts the panel rebuilds each frame, kept so an idle frame reuses their storage.
struct PlanPanelScratch {
  std::string chip, title, excerpt, markdown_storage;
};
// One instance serves every session, so the texts last only until the next panel refills them.
// Each text has its own string because several are in use at once: the shown title may be a view
// into `title` while other parts are drawn.
PlanPanelScratch& plan_scratch() {
  static PlanPanelScratch held;
  return held;
}

struct PlanRoundButton {
  bool hovered = false;
  bool clicked = false;
};

// A 24 × 24 round button centred at c with its hover wash.
PlanRoundButton plan_round_button(ui::Painter& p, const char* name, const char* wash, std::uint64_t salt, ui::Vec2 c,
                         bool held) {
  PlanRoundButton b;
  ImGui::SetCursorScreenPos(ImVec2(c.x - 12.0f, c.y - 12.0f));
  // The salted id keeps the buttons of two sessions apart, as `name` alone is the same for both.
  ImGui::PushID(static_cast<int>(plan_salted_id(name, salt)));
  b.clicked = ImGui::InvisibleButton(name, ImVec2(24.0f, 24.0f));
  b.hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  // `held` keeps the wash at full strength while the button's menu is open, even when the pointer
  // has moved away. The wash is painted inside this call, so callers must draw their glyph
  // afterwards or it would be covered.
  const float t = ui::animate_bool(plan_salted_id(wash, salt), b.hovered || held, 0.1f);
  if (t > 0.01f) {
    const ui::Rgba fill = ui::themed(ui::Rgba{237, 237, 239, 255}, ui::Rgba{42, 42, 42, 255}).faded(t);
    p.circle(c, 12.0f, fill, ui::Stroke{});
  }
  return b;
}

ui::Rgba plan_control_border() { return ui::themed(ui::rgb(0xD5, 0xD6, 0xDA), ui::rgb(0x2A, 0x2A, 0x2A)); }
ui::Rgba plan_hover_fill() { return ui::themed(ui::rgb(0xED, 0xED, 0xEF), ui::rgb(0x2A, 0x2A, 0x2A)); }

// The more-menu's line icons, centred on c.
void paint_plan_menu_icon(ui::Painter& p, PlanMenuEntry e, ui::Vec2 c) {
  const ui::Rgba ink = secondary_text_color();
  const ui::Stroke st{1.3f, ink};
  // Every offset stays within 7 points of c, so an icon fits the 30-point menu row it is centred
  // in.
  switch (e) {
    case PlanMenuEntry::ShowInDrive: {
      // Rounded at every corner but the top-left, where the tab sits.
      const ui::Vec2 body[] = {{c.x - 6, c.y - 5},     {c.x + 4.5f, c.y - 5}, {c.x + 6, c.y - 3.5f},
                               {c.x + 6, c.y + 3.5f},  {c.x + 4.5f, c.y + 5}, {c.x - 4.5f, c.y + 5},
                               {c.x - 6, c.y + 3.5f}};
      p.polyline(body, true, st);
      p.rect({{c.x - 6, c.y - 7}, {c.x - 1, c.y - 5}}, 1.0f, ink, ui::Stroke{});
      break;
    }
    case PlanMenuEntry::CopyMarkdown:
      p.rect({{c.x - 5.5f, c.y - 5.5f}, {c.x + 2.5f, c.y + 2.5f}}, 1.5f, ui::kNoFill, st);
      p.rect({{c.x - 2.5f, c.y - 2.5f}, {c.x + 5.5f, c.y + 5.5f}}, 1.5f, ui::kNoFill, st);
      break;
    case PlanMenuEntry::SaveMarkdownFile: {
      p.line({c.x, c.y - 6}, {c.x, c.y + 2}, st);
      const ui::Vec2 head[] = {{c.x - 3.5f, c.y - 1.5f}, {c.x, c.y + 2}, {c.x + 3.5f, c.y - 1.5f}};
      p.polyline(head, false, st);
      p.line({c.x - 6, c.y + 5.5f}, {c.x + 6, c.y + 5.5f}, st);
      break;
    }
    case PlanMenuEntry::AttachToSession:
      p.rect({{c.x - 3, c.y - 6.5f}, {c.x + 3, c.y + 6.5f}}, 3.0f, ui::kNoFill, st);
      p.line({c.x, c.y - 3}, {c.x, c.y + 3.5f}, st);
      break;
    case PlanMenuEntry::RemovePlan:
      p.line({c.x - 5.5f, c.y - 3.5f}, {c.x + 5.5f, c.y - 3.5f}, st);
      p.rect({{c.x - 4, c.y - 3.5f}, {c.x + 4, c.y + 6.5f}}, 1.5f, ui::kNoFill, st);
      p.line({c.x - 1.5f, c.y - 5.5f}, {c.x + 1.5f, c.y - 5.5f}, st);
      break;
  }
}

// The more-menu under the more button; the chosen entry, if any. A press outside closes it,
// except on the more button, whose click does.
std::optional<PlanMenuEntry> draw_plan_more_menu(AgentSession& s, const SidePanelItem& plan, float x1, float top,
                                                 bool was_open, bool over_button) {
  std::optional<PlanMenuEntry> chosen;
  bool inside = false;
  if (begin_plan_popup("plan_more_menu", s.session_key, {x1 - 274.0f, top + 2.0f})) {
    auto p = ui::window_painter();
    const ui::FontId font = ui::proportional_font(13.5f);
    for (const PlanMenuEntry e : plan_menu_entries(plan.file.has_value())) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      // All rows share the name "row"; the entry's value in the ID stack is what tells them apart.
      ImGui::PushID(static_cast<int>(e));
      if (ImGui::InvisibleButton("row", ImVec2(228.0f, 30.0f))) chosen = e;
      const bool hovered = ImGui::IsItemHovered();
      ImGui::PopID();
      if (hovered) p.rect({{at.x, at.y}, {at.x + 228.0f, at.y + 30.0f}}, 5.0f, plan_hover_fill(), ui::Stroke{});
      paint_plan_menu_icon(p, e, {at.x + 16.0f, at.y + 15.0f});
      const std::string_view label = plan_menu_label(e);
      const float w = ui::text_width(label, font);
      // Text is placed by its centre, so half the label's width is added to make every label start
      // 34 points from the row's left edge.
      p.text({at.x + 34.0f + w / 2.0f, at.y + 15.0f}, label, font, primary_text_color());
    }
    // Pressing a row makes it ImGui's active item, and a plain hover test would then report false.
    // Without the flag, the press would count as outside and close the menu before the release
    // that chooses the entry.
    inside = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  }
  end_plan_popup();
  // `was_open` is the state before this frame's toggle, so the frame that opens the menu skips the
  // outside test. The more button is excluded because it acts on release: closing on the press
  // would let the release toggle the menu open again.
  if (chosen || (was_open && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !inside && !over_button)) s.plan_panel.more_menu_open = false;
  return chosen;
}

// "Keep" and "Remove" of the removal band: a pill ending at *right, which moves left past it.
bool plan_chip_button(ui::Painter& p, const char* label, ui::Rgba ink, float& right, float band_left, float cy,
                      std::uint64_t salt) {
  const ui::FontId font = ui::proportional_font(11.0f);
  const float w = ui::text_width(label, font) + 18.0f;
  // The pill grows leftwards from `right` but stops 12 points inside the band. With right = 388
  // and a 25-point label, w is 43, the pill starts at 345 and the next one must end at 337.
  const float left = std::max(band_left + 12.0f, right - w);
  const ui::Rect r{{left, cy - 11.0f}, {right, cy + 11.0f}};
  char id[64];
  std::snprintf(id, sizeof id, "plan_close_ask_%s##%llx", label, static_cast<unsigned long long>(salt));
  ImGui::SetCursorScreenPos(ImVec2(r.min.x, r.min.y));
  // ImGui asserts on a button of zero size, so the width is kept at 1 or more when the band is too
  // narrow.
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(1.0f, r.width()), 22.0f));
  const bool hovered = ImGui::IsItemHovered();
  p.rect(r, 7.0f, hovered ? plan_hover_fill() : ui::kNoFill, ui::Stroke{1.0f, plan_control_border()});
  p.text({r.min.x + 9.0f + (w - 18.0f) / 2.0f, cy}, label, font, ink);
  right = left - 8.0f;
  return clicked;
}

// The removal question under the header; whether the plan was removed.
bool draw_removal_band(AgentSession& s, ui::Painter& p, float x0, float x1, float top) {
  const ui::Rect band{{x0, top}, {x1, top + 36.0f}};
  p.rect(band, 0.0f, panel_background(), ui::Stroke{});
  p.line({x0, band.max.y}, {x1, band.max.y}, ui::Stroke{1.0f, plan_hairline()});
  const float cy = top + 18.0f;
  const ui::FontId font = ui::proportional_font(11.5f);
  constexpr std::string_view kAsk = "Remove this plan?";
  p.text({x0 + 14.0f + ui::text_width(kAsk, font) / 2.0f, cy}, kAsk, font, primary_text_color());
  float right = x1 - 12.0f;
  // Drawn first, so "Keep" takes the right end and "Remove" lands to its left. Clearing the hash
  // only stops the next frame's band; this one is still drawn in full.
  if (plan_chip_button(p, "Keep", ui::accent_color(), right, x0, cy, s.session_key)) s.plan_panel.remove_confirm_hash.reset();
  if (plan_chip_button(p, "Remove", primary_text_color(), right, x0, cy, s.session_key)) {
    s.plan_panel.remove_confirm_hash.reset();
    // Destroys the object that the caller's `plan` reference names, so the caller must return on
    // true without using it.
    s.plan.reset();
    push_toast("Removed the plan from the panel");
    return true;
  }
  return false;
}

// `key` must be the hash of `plan`. Removal only records it here, and the plan is dropped when the
// band's "Remove" is clicked; since draw_plan_panel tests the hash after the menu, the question
// appears in the same frame.
void run_menu_entry(AgentSession& s, const SidePanelItem& plan, std::uint64_t key, PlanMenuEntry e) {
  switch (e) {
    case PlanMenuEntry::CopyMarkdown:
      ImGui::SetClipboardText(plan.markdown.c_str());
      push_toast("Copied the plan as Markdown");
      break;
    case PlanMenuEntry::ShowInDrive: start_plan_drive_save(s, plan.title, plan.markdown, false); break;
    case PlanMenuEntry::AttachToSession: start_plan_drive_save(s, plan.title, plan.markdown, true); break;
    case PlanMenuEntry::SaveMarkdownFile: start_plan_markdown_save(plan.title, plan.markdown); break;
    case PlanMenuEntry::RemovePlan: s.plan_panel.remove_confirm_hash = key; break;
  }
}

void draw_plan_document(AgentSession& s, const SidePanelItem& plan, PlanEditorState& editor, std::uint64_t salt,
                        PlanEditResult& out) {
  ImGui::Dummy(ImVec2(0, 4.0f));
  auto p = ui::window_painter();
  // This branch leaves `out` as the caller made it, so a document never reports an edit.
  if (plan.file) {
    {
      ui::FontScope f(ui::proportional_font(17.0f));
      ImGui::PushStyleColor(ImGuiCol_Text, primary_text_color().packed());
      // The title goes through "%s" because ImGui would otherwise read a percent sign in it as a
      // format.
      ImGui::TextWrapped("%s", plan.title.c_str());
      ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 12.0f));
    std::string& storage = plan_scratch().markdown_storage;
    storage.clear();
    markdown_spacing();
    draw_markdown_table(transcript_markdown_cache(), normalize_markdown_source(plan.markdown, storage), salt);
    ImGui::PopStyleVar();
    return;
  }
  if (!core::trim(plan.prompt).empty()) {
    std::string& excerpt = plan_scratch().excerpt;
    prompt_excerpt_into(plan.prompt, excerpt);
    // The bar beside the excerpt needs the height of the wrapped text, which is known only after
    // layout. The start is saved here, and the group makes the whole excerpt one item whose bottom
    // can be read after EndGroup, before any other item is added. The 10-point indent leaves room
    // for the bar, which spans 1 to 3.5 points.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    ImGui::Indent(10.0f);
    {
      ui::FontScope f(ui::proportional_font(11.5f));
      ImGui::PushStyleColor(ImGuiCol_Text, secondary_text_color().packed());
      ImGui::TextWrapped("%s", excerpt.c_str());
      ImGui::PopStyleColor();
    }
    ImGui::Unindent(10.0f);
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y;
    const ui::Rgba bar = ui::is_light_theme() ? ui::premultiplied(1, 19, 126, 128) : ui::premultiplied(65, 74, 128, 128);
    p.rect({{top.x + 1.0f, top.y + 1.0f}, {top.x + 3.5f, bottom - 1.0f}}, 1.5f, bar, ui::Stroke{});
    ImGui::Dummy(ImVec2(0, 14.0f));
  }
  // A plan that opens with its own heading would otherwise appear to have two titles.
  if (!plan_starts_with_heading(plan.markdown) && !core::trim(plan.title).empty()) {
    ui::FontScope f(ui::FontId{30.0f, ui::FontFamily::Medium});
    ImGui::PushStyleColor(ImGuiCol_Text, primary_text_color().packed());
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 44.0f - 30.0f));
    ImGui::TextWrapped("%s", plan.title.c_str());
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 10.0f));
  }
  out = draw_plan_editor(editor, plan.markdown, true, salt, &transcript_markdown_cache());
  (void)s;
}

}  // namespace

// Returns its own string and leaves the shared scratch texts untouched, unlike the drawing path.
std::string plan_prompt_excerpt(std::string_view prompt) {
  std::string out;
  prompt_excerpt_into(prompt, out);
  return out;
}

std::span<const PlanMenuEntry> plan_menu_entries(bool document) {
  static constexpr std::array<PlanMenuEntry, 5> kEntries = {PlanMenuEntry::ShowInDrive, PlanMenuEntry::CopyMarkdown,
                                                            PlanMenuEntry::SaveMarkdownFile,
                                                            PlanMenuEntry::AttachToSession, PlanMenuEntry::RemovePlan};
  // "Remove plan" must stay last in the array: a document takes the first four entries and so
  // leaves it out. The array is static, which keeps the returned span valid after the call.
  return std::span<const PlanMenuEntry>(kEntries).first(document ? 4 : 5);
}

std::string_view plan_menu_label(PlanMenuEntry entry) {
  switch (entry) {
    case PlanMenuEntry::ShowInDrive: return "Show in Drav Drive";
    case PlanMenuEntry::CopyMarkdown: return "Copy as Markdown";
    case PlanMenuEntry::SaveMarkdownFile: return "Save as markdown file";
    case PlanMenuEntry::AttachToSession: return "Attach to active session";
    case PlanMenuEntry::RemovePlan: return "Remove plan";
  }
  return {};
}

std::string_view plan_status_text(std::uint8_t status) {
  static constexpr std::array<std::string_view, 4> kTexts = {"Awaiting your approval", "In progress", "Completed",
                                                             "Abandoned"};
  // Unknown statuses give an empty text instead of reading past the table.
  return status < kTexts.size() ? kTexts[status] : std::string_view{};
}

std::string plan_chip_text(const SidePanelItem& plan) {
  std::string out;
  chip_text_into(plan, out);
  return out;
}

// With x0 = 0, x1 = 400 and a 100-point chip text, the chip ends at 128, below the limit of 302,
// and the title gets 138 to 334. At x1 = 200 the limit is 102, so the chip is dropped and the
// title starts at 12 instead. The title is left out when it would have 24 points or less. Its
// right end stays 8 points clear of the more button, whose circle begins at x1 - 58.
PlanHeaderLayout plan_header_layout(float x0, float x1, float chip_text_width) {
  PlanHeaderLayout l;
  l.chip_right = x0 + 12.0f + chip_text_width + 16.0f;
  l.chip = l.chip_right < x1 - 98.0f;
  l.title_left = l.chip ? l.chip_right + 10.0f : x0 + 12.0f;
  l.title_right = x1 - 66.0f;
  l.title = l.title_right - l.title_left > 24.0f;
  return l;
}

// Prefers the middle of the whole panel, where the title may reach only as far as the nearer limit
// on both sides. For a panel of 0 to 400 with room from 138 to 334, a title up to 124 wide is
// centred at 200. A wider one moves to 236, the middle of its room, with `cut` set, even if at 150
// it would still fit the 196 available.
PlanTitlePlace plan_title_place(float x0, float x1, float left, float right, float title_width) {
  const float c = (x0 + x1) / 2.0f;
  if (title_width <= 2.0f * std::min(c - left, right - c)) return {c, false};
  return {(left + right) / 2.0f, true};
}

// Only the first character after leading whitespace counts: "\n## Goal" passes, while a heading
// further down does not.
bool plan_starts_with_heading(std::string_view markdown) { return core::trim_start(markdown).starts_with('#'); }

void hide_plan(PlanPanelState& panel, PlanEditorState& editor, const SidePanelItem& plan) {
  hide_plan_panel_for(panel, plan);
  // Flags left set would bring the menu or lists back as soon as the panel is shown again; the
  // editor's active block, toolbar, link text and insert menu are reset below for the same reason.
  panel.more_menu_open = panel.harness_list_open = panel.model_list_open = false;
  editor.active_block.reset();
  editor.toolbar = PlanToolbar::Hidden;
  editor.link_text.clear();
  editor.menu = PlanInsertMenu{};
}

PlanEditorState& plan_editor_state(const AgentSession& s) {
  // The key depends on the ImGui ID stack, so every call for a session must come from the same
  // window and scope to reach the same state.
  const std::uint32_t key = plan_salted_id("agent_plan_editor", s.session_key);
  if (PlanEditorState* held = ui::temp_get<PlanEditorState>(key)) return *held;
  return ui::temp_set<PlanEditorState>(key, PlanEditorState{});
}

void draw_plan_panel(AgentSession& s, ui::Rect r) {
  if (!s.plan) return;
  const SidePanelItem& plan = *s.plan;  // every path that drops the plan returns at once
  const std::uint64_t key = plan_identity_hash(plan);
  // Both tests are needed: a plan with another hash is shown even while the hidden flag is still
  // set.
  if (s.plan_panel.hidden && s.plan_panel.hidden_plan_hash == key) return;
  const std::uint64_t salt = s.session_key;
  const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
  auto p = ui::window_painter();
  p.rect(r, 0.0f, panel_background(), ui::Stroke{});
  p.line({x0, y0}, {x0, y1}, ui::Stroke{1.0f, plan_hairline()});

  // Header: chip, title, more and close.
  const float cy = y0 + kPlanHeaderHeight / 2.0f;
  const ui::FontId chip_font = ui::proportional_font(10.5f);
  std::string& chip = plan_scratch().chip;
  chip_text_into(plan, chip);
  const PlanHeaderLayout l = plan_header_layout(x0, x1, ui::text_width(chip, chip_font));
  if (l.chip) {
    const ui::Rgba c = plan_chip_colour(plan);
    const ui::Rect pill{{x0 + 12.0f, cy - 10.0f}, {l.chip_right, cy + 10.0f}};
    p.rect(pill, 6.0f, c.faded(0.14f), ui::Stroke{1.0f, c.faded(0.4f)});
    p.text({(pill.min.x + pill.max.x) / 2.0f, cy}, chip, chip_font, c);
  }
  if (l.title) {
    const ui::FontId title_font = ui::proportional_font(13.0f);
    std::string& title = plan_scratch().title;
    plan_one_line_into(plan.title, title);
    const PlanTitlePlace place = plan_title_place(x0, x1, l.title_left, l.title_right, ui::text_width(title, title_font));
    const std::string_view shown =
        place.cut ? remembered_cut(CutKind::End, title, title_font, l.title_right - l.title_left) : std::string_view(title);
    p.text({place.centre, cy}, shown, title_font, secondary_text_color());
  }
  // Read before the button can toggle it; draw_plan_more_menu needs the earlier value to recognise
  // the opening frame.
  const bool menu_was_open = s.plan_panel.more_menu_open;
  const PlanRoundButton more = plan_round_button(p, "plan_more", "plan_more_wash", salt, {x1 - 46.0f, cy}, s.plan_panel.more_menu_open);
  const ui::Rgba more_ink = more.hovered ? primary_text_color() : secondary_text_color();
  for (const float dx : {-5.0f, 0.0f, 5.0f}) p.circle({x1 - 46.0f + dx, cy}, 1.6f, more_ink, ui::Stroke{});
  if (more.clicked) s.plan_panel.more_menu_open = !s.plan_panel.more_menu_open;
  const PlanRoundButton close = plan_round_button(p, "plan_close", "plan_close_wash", salt, {x1 - 18.0f, cy}, false);
  ui::paint_x_glyph(p, close.hovered ? primary_text_color() : secondary_text_color(), x1 - 18.0f, cy, 3.51f, 1.3f);
  if (close.clicked) {
    if (!plan.file) {
      hide_plan(s.plan_panel, plan_editor_state(s), plan);
      push_toast("Plan hidden \xE2\x80\x94 ctrl alt P shows it again");
    } else {
      // Copied because the reset below destroys the plan, and with it the path the message still
      // needs.
      const std::string file = *plan.file;
      s.plan.reset();
      push_toast(file.empty() ? std::string("Closed the document")
                              : "Closed the document \xE2\x80\x94 the file is still at " + file);
    }
    // Nothing below may run after a close: in the document case `plan` no longer refers to a live
    // object.
    return;
  }

  float top = y0 + kPlanHeaderHeight;
  if (s.plan_panel.more_menu_open) {
    // The menu is a popup over the panel, so unlike the bands below it leaves `top` unchanged.
    if (const auto e = draw_plan_more_menu(s, plan, x1, top, menu_was_open, more.hovered)) run_menu_entry(s, plan, key, *e);
  }
  if (s.plan_panel.remove_confirm_hash == key) {
    if (draw_removal_band(s, p, x0, x1, top)) return;
    top += 36.0f;
  }
  bool exit_plan_mode = false;
  if (s.plan_mode) {
    // The click is kept until the end of the function, so an edit made in the same frame is stored
    // before plan mode is left.
    exit_plan_mode = draw_plan_mode_band(p, top, x0, x1, salt);
    top += 36.0f;
  }
  // Only a plan that still awaits approval gets the card; documents and plans in any later status
  // go straight to the text.
  if (!plan.file && plan.status == 0) top = draw_orchestration_card(s, s.plan_panel, p, r, top);

  // Document area.
  PlanEditorState& editor = plan_editor_state(s);
  PlanEditResult got;
  ImGui::SetCursorScreenPos(ImVec2(x0 + 8.0f, top + 12.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  char child[48];
  std::snprintf(child, sizeof child, "plan_area##%llx", static_cast<unsigned long long>(salt));
  // The area runs from x0 + 8 to x1 - 16 and from top + 12 to y1 - 10. A panel 300 wide and 600
  // high without bands gets 276 by 543. The minimum of 1 matters because ImGui takes zero or a
  // negative size as "fill the remaining space", which would let the child spill out of a tiny
  // panel.
  ImGui::BeginChild(child, ImVec2(std::max(1.0f, x1 - 16.0f - (x0 + 8.0f)), std::max(1.0f, y1 - 10.0f - (top + 12.0f))),
                    false);
  // The fixed name is enough here, since the id is built within the outer child, whose own name
  // carries the session's salt.
  ImGui::BeginChild("plan_scroll", ImVec2(0, 0), false);
  draw_plan_document(s, plan, editor, salt * 1000 + 999, got);
  // Both EndChild calls are unconditional, as ImGui requires them whatever BeginChild returned.
  ImGui::EndChild();
  ImGui::EndChild();
  ImGui::PopStyleVar();
  // The comparison keeps a plan from being marked as edited when the editor hands back the same
  // text. The write waits until here because the editor was drawing from this very string, so the
  // new text is first drawn in the next frame.
  if (got.markdown && s.plan && !s.plan->file && *got.markdown != s.plan->markdown) {
    s.plan->markdown = std::move(*got.markdown);
    s.plan->edited = true;
  }
  if (got.open_embed) s.drive_open_request = std::move(*got.open_embed);
  if (exit_plan_mode) s.leave_plan_mode(false);
}

}  // namespace drav::agent
