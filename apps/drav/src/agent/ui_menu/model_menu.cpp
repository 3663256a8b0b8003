/*
 * Draws the model picker with ImGui and reports what the user did through the frame struct its
 * caller passes in. The panel stacks a header with tabs, a body of two columns, a key hint row and
 * a search field. In the body the list is drawn before the details, because the row under the
 * pointer decides which model the details describe. Score bars ease between values kept in temp
 * memory under hashed ids. A file-level fixed width is set while the details are drawn, so the
 * same row and text helpers fit that narrower block.
 */
#include "agent/ui_menu/model_menu.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "agent/relay_client/team_shared/team_shared.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/provider_mark.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/repaint.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"
#include "agent/ui/helpers/palette.h"

namespace drav::agent {

namespace {

ui::Rgba primary() { return primary_text_color(); }
ui::Rgba muted() { return secondary_text_color(); }
ui::Rgba tab_wash() { return ui::themed(ui::rgb(0xEB, 0xEC, 0xEF), ui::rgb(0x20, 0x20, 0x20)); }
ui::Rgba details_text() { return ui::themed(ui::rgb(0x33, 0x35, 0x3B), ui::rgb(0xC8, 0xC8, 0xC8)); }
ui::Rgba bar_track() { return ui::themed(ui::rgb(0xC6, 0xCA, 0xD6), ui::rgb(0x31, 0x31, 0x31)); }
// The accent at alpha 89, written premultiplied.
ui::Rgba current_stroke() {
  return ui::is_light_theme() ? ui::premultiplied(1, 13, 88, 89) : ui::premultiplied(45, 51, 89, 89);
}

// The hash of the name seeds the hash of the label, so one label can keep separate animation state
// under "tab_wash" and "row_wash".
std::uint32_t label_id(std::string_view name, std::string_view label) {
  return ImHashStr(label.data(), label.size(), ImHashStr(name.data(), name.size()));
}

// The details block fixes its width; elsewhere a row takes what the layout has left.
float g_fixed_width = 0;

// Allocates a row of the full available width; returns its rectangle.
ui::Rect allocate_row(float height) {
  // Read before the Dummy, which moves the cursor on to the next row.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = g_fixed_width > 0 ? g_fixed_width : std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::Dummy(ImVec2(w, height));
  return {{at.x, at.y}, {at.x + w, at.y + height}};
}

// The painter centres text on its point, so half the measured width is added: a left edge of 100
// and a text 40 wide give a centre of 120.
void text_left(ui::Painter& p, float left, float cy, std::string_view text, ui::FontId font, ui::Rgba c) {
  p.text({left + measure_text_width(font, text) / 2, cy}, text, font, c);
}

KeyHintRowDrawer g_key_hints = nullptr;

// A linear run between two values that began at start, in ImGui's clock. The duration is not
// stored; it comes with each call of animate_towards.
struct Animated {
  float from = 0;
  float to = 0;
  double start = 0;
};

}  // namespace

// What the list column and 40 of spacing leave of the menu, held between 160 and 340. On a narrow
// menu the lower bound wins, so the result can exceed the space that is left.
float details_block_width(float width) { return std::clamp(width - kListColumnWidth - 40.0f, 160.0f, 340.0f); }

// An id that is not listed gives an empty view. The others point at string literals, so a caller
// may keep them.
std::string_view auto_mode_text(std::string_view id) {
  if (id == "genius")
    return "Escalates to the strongest model when the task is hard \xE2\x80\x94 still uses fast, cheap models for "
           "simple turns.";
  if (id == "responsive")
    return "The default: the quality each step needs, leaning a little toward faster models. Not a speed "
           "guarantee \xE2\x80\x94 hands-off and orchestrated runs always route as Genius.";
  if (id == "open-weights")
    return "Routes only to open-weight models (Llama, GPT-OSS, Qwen, GLM, DeepSeek, MiniMax) \xE2\x80\x94 auditable "
           "and self-hostable.";
  if (id == "cost-efficient") return "Prefers the cheapest capable model; escalates only when it has to.";
  return {};
}

// Turns a shared item into a profile, or into nothing when its kind differs, its body is not an
// object, or its model is missing, not a string or blank.
std::optional<TeamAgentProfile> read_team_agent_profile(const relay::Item& item) {
  if (item.kind != "agent_profile") return std::nullopt;
  const json::Value& body = item.body.get();
  if (!body.is_object()) return std::nullopt;
  auto model = body.find("model");
  if (model == body.end() || !model->is_string()) return std::nullopt;
  // Trimmed before the empty test, so a model made only of spaces is rejected too.
  std::string m(core::trim(model->get_ref<const std::string&>()));
  if (m.empty()) return std::nullopt;
  // A missing key, another type or any other text reads as false; it does not reject the profile.
  auto agent_decides = [&](const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() && it->get_ref<const std::string&>() == "agent_decides";
  };
  TeamAgentProfile p;
  p.id = item.id;
  p.name = item.name;
  p.model = std::move(m);
  p.edits_agent_decides = agent_decides("edits");
  p.commands_agent_decides = agent_decides("commands");
  return p;
}

std::vector<TeamAgentProfile> team_agent_profiles() {
  std::vector<TeamAgentProfile> out;
  // Holding the snapshot pointer keeps the items alive for the whole loop. Without a snapshot the
  // list is empty, and items that do not read as profiles are skipped.
  const std::shared_ptr<const relay::TeamSharedSnapshot> snapshot = relay::team_shared_items();
  if (!snapshot) return out;
  for (const relay::Item& item : snapshot->mirror.items)
    if (auto p = read_team_agent_profile(item)) out.push_back(std::move(*p));
  return out;
}

// Returns the value to draw in this frame and must be called in each frame that shows it. With
// 0.18 seconds from 0 to 1, the call at 0.09 returns 0.5; if the target then turns back to 0, the
// new run starts at 0.5, so nothing jumps.
float animate_towards(std::uint32_t id, float target, float seconds) {
  const double now = ImGui::GetTime();
  Animated* a = ui::temp_get<Animated>(id);
  // The first call for an id has nothing to ease from, so it shows the target at once.
  if (!a) {
    ui::temp_set(id, Animated{target, target, now});
    return target;
  }
  auto value_at = [&](double t) {
    if (seconds <= 0) return a->to;
    const float k = float(std::clamp((t - a->start) / seconds, 0.0, 1.0));
    return a->from + (a->to - a->from) * k;
  };
  if (a->to != target) {
    // The present value must be worked out before the target and start time change, since value_at
    // reads both.
    a->from = value_at(now);
    a->to = target;
    a->start = now;
  }
  const float v = value_at(now);
  // While the value differs from its target another frame is requested, as there may be no input
  // to bring one.
  if (v != a->to) ui::request_repaint_after(std::chrono::milliseconds(0));
  return v;
}

// With both ends equal the value shows at once, and a later animate_towards with another target
// eases away from it.
void set_animated_value(std::uint32_t id, float v) { ui::temp_set(id, Animated{v, v, ImGui::GetTime()}); }

// ---- pieces ----

void draw_menu_separator() {
  // This row's height of 1 is counted three times in the child height that model_panel_body works
  // out.
  const ui::Rect r = allocate_row(1.0f);
  ui::window_painter().line({r.min.x, r.center().y}, {r.max.x, r.center().y}, ui::Stroke{1.0f, outline_colour()});
}

// Lays the header out at absolute positions across one row. A click on a tab is written to the
// argument, while the return value is true only for a click on "Default models".
bool draw_model_menu(std::uint8_t& tab) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ui::Rect row{{start.x, start.y}, {start.x + w, start.y + kHeaderRowHeight}};
  auto p = ui::window_painter();
  const float cy = row.center().y;
  const ui::FontId title_font = ui::monospace_font(12.0f);
  const float title_w = measure_text_width(title_font, "/model");
  text_left(p, row.min.x + 10, cy, "/model", title_font, primary());
  float x = row.min.x + 10 + title_w + 16;
  const ui::Stroke rule{1.0f, outline_colour()};
  p.line({x, row.min.y}, {x, row.max.y}, rule);
  static constexpr std::string_view kTabs[] = {"Standard", "Autonomous"};
  for (std::uint8_t value = 0; value < 2; ++value) {
    const std::string_view label = kTabs[value];
    // Taken before the click is handled, so a newly chosen tab gets its fill and font in the next
    // frame.
    const bool current = tab == value;
    const ui::FontId font = current ? ui::medium_font(12.0f) : ui::proportional_font(12.0f);
    // Measured in the font the label is drawn in, because the current tab uses a different one.
    const float lw = measure_text_width(font, label);
    const ui::Rect r{{x, row.min.y}, {x + lw + 20, row.max.y}};
    ImGui::SetCursorScreenPos(ImVec2(r.min.x, r.min.y));
    ImGui::PushID("tab");
    const bool clicked = ImGui::InvisibleButton(std::string(label).c_str(), ImVec2(r.width(), r.height()));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    if (current) p.rect(r, 0.0f, selected_fill_colour(), ui::Stroke{});
    else paint_hover_wash(p, label_id("tab_wash", label), r, hovered, tab_wash());
    p.text(r.center(), label, font, current ? primary() : muted());
    if (clicked) tab = value;
    // The next tab, and the rule between the two, start where this one ends.
    x = r.max.x;
    p.line({x, row.min.y}, {x, row.max.y}, rule);
  }
  const std::string_view manage = "\xE2\x87\x84  Default models";
  const ui::FontId font = ui::proportional_font(12.0f);
  const float mw = measure_text_width(font, manage);
  const ui::Rect text{{row.max.x - 12 - mw, cy - font.size / 2}, {row.max.x - 12, cy + font.size / 2}};
  // The clickable area reaches 4 beyond the text on each side, which is why 8 is added to both
  // sizes.
  ImGui::SetCursorScreenPos(ImVec2(text.min.x - 4, text.min.y - 4));
  const bool clicked = ImGui::InvisibleButton("manage_defaults", ImVec2(text.width() + 8, text.height() + 8));
  const bool hovered = ImGui::IsItemHovered();
  p.text(text.center(), manage, font, hovered ? primary() : muted());
  // The buttons left the cursor wherever they were placed. Going back to the start and claiming
  // the whole row once puts what follows directly below the header.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(w, kHeaderRowHeight));
  return clicked;
}

// Returns the index of the clicked profile, if there is one. The heading is drawn even for an
// empty span, so model_list_rows calls this only when there are profiles.
std::optional<std::size_t> draw_team_profiles_section(std::span<const TeamAgentProfile> profiles) {
  auto p = ui::window_painter();
  const ui::Rect head = allocate_row(kMenuRowHeight);
  text_left(p, head.min.x + 14, head.center().y, "TEAM PROFILES", ui::medium_font(11.0f), muted());
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    // Each button has the same name, so the index is what keeps their ids apart; profile names
    // could repeat.
    ImGui::PushID(static_cast<int>(i));
    const bool hit = ImGui::InvisibleButton("profile", ImVec2(w, kMenuRowHeight));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    const ui::Rect r{{at.x, at.y}, {at.x + w, at.y + kMenuRowHeight}};
    const float cy = r.center().y;
    if (hovered)
      p.rect({{r.min.x + 2, r.min.y}, {r.max.x - 9, r.max.y}}, 4.0f, hover_wash_colour(), ui::Stroke{});
    text_left(p, r.min.x + 14, cy, "\xE2\x9C\xA6", ui::proportional_font(12.0f), accent_colour());
    text_left(p, r.min.x + 34, cy, flatten_to_one_line(profiles[i].name), ui::proportional_font(11.0f), primary());
    const ui::FontId team_font = ui::proportional_font(11.0f);
    text_left(p, r.max.x - 14 - measure_text_width(team_font, "Team"), cy, "Team", team_font, muted());
    if (hit) clicked = i;
  }
  return clicked;
}

// Only paints: the caller supplies the rectangle and the strength of the wash, from 0 to 1. The
// wash goes over the fill of the current row, so a row that is both current and hovered shows
// both.
void paint_model_menu_row(ui::Painter& p, ui::Rect r, const ModelMenuRow& row, float wash) {
  const ui::Rect paint{{r.min.x + 2, r.min.y}, {r.max.x - 9, r.max.y}};
  if (row.current) p.rect(paint, 4.0f, selected_fill_colour(), ui::Stroke{1.0f, current_stroke()});
  if (wash > 0.01f) p.rect(paint, 4.0f, hover_wash_colour().faded(wash), ui::Stroke{});
  const float cy = r.center().y;
  paint_provider_mark(p, row.mark, {r.min.x + 15, cy}, 12.0f);
  text_left(p, r.min.x + 29, cy, row.label, ui::proportional_font(11.0f), primary());
  if (row.current) {
    const ui::FontId f = ui::proportional_font(12.0f);
    const std::string_view tick = "\xE2\x9C\x93";
    text_left(p, r.max.x - 19 - measure_text_width(f, tick), cy, tick, f, accent_colour());
  }
}

// Returns whether the row was clicked and whether it is hovered, in that order.
std::pair<bool, bool> draw_model_menu_row(const ModelMenuRow& row, bool highlighted, bool scroll_into_view) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::PushID("row");
  const bool clicked = ImGui::InvisibleButton(row.label.c_str(), ImVec2(w, kMenuRowHeight));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  // Acts on the last item submitted, so it has to come after the button and before any other item.
  if (scroll_into_view) ImGui::ScrollToItem();
  const ui::Rect r{{at.x, at.y}, {at.x + w, at.y + kMenuRowHeight}};
  // Hover and highlight share one wash. Its id comes from the label and not from the position, so
  // a fade stays with its row when the list around it changes.
  const float t = ui::animate_bool(label_id("row_wash", row.label), hovered || highlighted, 0.12f);
  auto p = ui::window_painter();
  paint_model_menu_row(p, r, row, t);
  return {clicked, hovered};
}

void menu_section_heading(std::string_view text) {
  ui::FontScope f(ui::proportional_font(13.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, primary().packed());
  // Passing the end pointer means the view need not be null-terminated.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(1, 6));
}

void menu_body_text(std::string_view text) {
  ui::FontScope f(ui::proportional_font(11.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, details_text().packed());
  // ImGui takes the wrap position in window coordinates, hence the cursor's x is added to the
  // fixed width. A position of 0 wraps at the edge of the content region.
  ImGui::PushTextWrapPos(g_fixed_width > 0 ? ImGui::GetCursorPosX() + g_fixed_width : 0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void draw_details_separator() {
  ImGui::Dummy(ImVec2(1, 10));
  draw_menu_separator();
  ImGui::Dummy(ImVec2(1, 12));
}

// Expects a fraction from 0 to 1, which draw_spec_bar ensures by clamping. The track begins 64
// right of the row's start: a row 300 wide has a track of 236, and 0.5 fills 118 of it.
void paint_spec_bar(ui::Painter& p, ui::Rect r, std::string_view name, float fraction) {
  const float cy = r.center().y;
  text_left(p, r.min.x, cy, name, ui::proportional_font(11.0f), primary());
  const ui::Rect track{{r.min.x + 64, cy - 7.5f}, {r.min.x + 64 + std::max(r.width() - 64, 40.0f), cy + 7.5f}};
  p.rect(track, 4.0f, bar_track(), ui::Stroke{});
  if (fraction > 0)
    p.rect({track.min, {track.min.x + track.width() * fraction, track.max.y}}, 4.0f, ui::rgb(0x02, 0x26, 0xFB),
           ui::Stroke{});
}

void draw_spec_bar(std::string_view name, float value) {
  const ui::Rect r = allocate_row(28.0f);
  // The id depends only on the bar's name, so when another model is shown the same bar moves from
  // the old score to the new one.
  const float v = animate_towards(label_id("spec_bar", name), std::clamp(value, 0.0f, 1.0f), 0.18f);
  auto p = ui::window_painter();
  paint_spec_bar(p, r, name, v);
}

// Both kinds of choice fill the same three scores, so the bars below are shared and ease even
// between a catalogue model and an auto mode. No choice draws nothing.
void draw_model_details(const std::optional<ModelChoice>& choice) {
  if (!choice) return;
  float scores[3] = {0, 0, 0};
  if (choice->tag == ModelChoice::Catalogue) {
    const ModelSpec& row = choice->catalogue_row();
    // A choice with a reasoning level explains levels; the bars still come from the catalogue row.
    if (choice->level) {
      menu_section_heading("Reasoning level");
      menu_body_text(
          "Higher reasoning levels think for longer and use more tokens \xE2\x80\x94 more latency, but better results on "
          "complicated tasks.");
    } else {
      menu_section_heading("How it compares");
      menu_body_text(
          "Drav's benchmarks for how well a model performs in agentic workflows \xE2\x80\x94 the rate at which it "
          "completes coding tasks, and its speed.");
    }
    scores[0] = row.intelligence, scores[1] = row.speed, scores[2] = row.cost;
  } else {
    const AutoMode& mode = choice->mode();
    menu_section_heading("Auto mode");
    menu_body_text("Auto picks the best model for each task, balancing response quality, speed and cost.");
    ImGui::Dummy(ImVec2(1, 4));
    menu_body_text(auto_mode_text(mode.id));
    scores[0] = mode.intelligence, scores[1] = mode.speed, scores[2] = mode.cost;
  }
  draw_details_separator();
  draw_spec_bar("Intelligence", scores[0]);
  draw_spec_bar("Speed", scores[1]);
  draw_spec_bar("Cost", scores[2]);
}

void draw_model_search_field(ModelMenuFrame& f) {
  ImGui::Dummy(ImVec2(16, 1));
  ImGui::SameLine(0, 0);
  ui::FontScope font(agent_text_size());
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, muted().packed());
  // Focus is requested on the first draw and for as long as the refocus count is above zero. It
  // must be asked for before the field is submitted.
  const bool asked = !f.search_focused || f.refocus_search > 0;
  if (asked) {
    ui::focus_next_text_field();
    f.search_focused = true;
  }
  // The width leaves out 16 for the inset on the left and the same on the right.
  const ui::TextFieldResult field = ui::text_field("model_search", f.query, "Find a model\xE2\x80\xA6", false, f.width - 32);
  // Counts down only in frames where the field reports itself active, so a request that has not
  // taken hold is repeated.
  if (field.active && f.refocus_search > 0) --f.refocus_search;
  ImGui::PopStyleColor();
}

void draw_model_menu_body(ModelMenuFrame& f) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float h = f.body_height;
  // Has to run first: it may set the hovered row that is read below.
  model_list_column(h, f);
  ImGui::SameLine(0, 0);
  // The half puts the line in the middle of the column 1 wide that the Dummy reserves for it.
  const float x = start.x + kListColumnWidth + 0.5f;
  ui::window_painter().line({x, start.y}, {x, start.y + h}, ui::Stroke{1.0f, outline_colour()});
  ImGui::Dummy(ImVec2(1, h));
  ImGui::SameLine(0, 0);
  // The pointer wins over the highlight. With no rows, a highlight of 0 is out of range, so it is
  // dropped and the details stay empty.
  std::optional<std::size_t> shown = f.hovered ? f.hovered : std::optional<std::size_t>(f.highlighted);
  if (shown && *shown >= f.rows.size()) shown.reset();
  model_details_column(h, details_block_width(f.width), f, shown);
}

// ---- containers ----

void model_panel_body(ModelMenuFrame& f) {
  // Without item spacing the parts add up exactly to the child height worked out below. A part
  // that is added or resized needs the same change in that sum.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(f.width, 0));
  ImGui::PushItemWidth(f.width);
  // A child region fixes the content width at W whatever the area would take.
  ImGui::BeginChild("model_panel_body", ImVec2(f.width, 1 + kHeaderRowHeight + 1 + f.body_height + 1 +
                                                            kKeyHintRowHeight + kSearchRowHeight),
                    false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                               ImGuiWindowFlags_NoBackground);
  draw_menu_separator();
  // Only ever set here; clearing the flag is left to the owner of the frame.
  if (draw_model_menu(f.tab)) f.manage_defaults = true;
  draw_menu_separator();
  draw_model_menu_body(f);
  draw_menu_separator();
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginChild("model_key_hints", ImVec2(f.width, kKeyHintRowHeight), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    draw_model_menu_key_hints();
    ImGui::EndChild();
    // Placed by hand, so the row takes its fixed height whatever the hints drew.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + kKeyHintRowHeight));
  }
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float field_h = ImGui::GetFrameHeight();
    // Centres the field in its row; a field taller than the row starts at the top instead of above
    // it.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + std::max((kSearchRowHeight - field_h) / 2, 0.0f)));
    draw_model_search_field(f);
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + kSearchRowHeight));
    // ImGui needs an item after a cursor move for the content to extend that far.
    ImGui::Dummy(ImVec2(f.width, 0));
  }
  ImGui::EndChild();
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  ImGui::PopStyleVar(2);
}

void model_list_column(float max_height, ModelMenuFrame& f) {
  // This child keeps its scroll bar, unlike the panel around it, so a long list scrolls here and
  // ScrollToItem moves this column only.
  ImGui::BeginChild("model_list", ImVec2(kListColumnWidth, max_height), false, ImGuiWindowFlags_NoBackground);
  model_list_rows(f);
  ImGui::EndChild();
}

void model_list_rows(ModelMenuFrame& f) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::Dummy(ImVec2(1, 6));
  if (!f.profiles.empty())
    if (auto c = draw_team_profiles_section(f.profiles)) f.clicked_profile = c;
  for (std::size_t i = 0; i < f.rows.size(); ++i) {
    const bool highlighted = i == f.highlighted;
    // The scroll request reaches only the highlighted row.
    const auto [clicked, hovered] = draw_model_menu_row(f.rows[i], highlighted, highlighted && f.scroll_to_highlight);
    if (hovered) f.hovered = i;
    if (clicked) {
      // The choice is copied out together with the modifiers held for the click, so the caller can
      // act on both after drawing.
      f.chosen = f.rows[i].choice;
      f.chosen_with_save = f.click_modifiers;
    }
  }
  ImGui::Dummy(ImVec2(1, 6));
  ImGui::PopStyleVar();
}

void model_details_column(float column_height, float details_width, const ModelMenuFrame& f,
                          std::optional<std::size_t> shown) {
  ImGui::BeginChild("model_details", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), column_height), false,
                    ImGuiWindowFlags_NoBackground);
  // The block's height is known only once it is drawn, so the centring uses the one stored by the
  // last pass, or 150 at first. A column of 400 with a block of 150 gets a gap of 125 above it.
  const float* measured = ui::temp_get<float>(ImGui::GetID("spec_block_h"));
  const float h = measured ? *measured : 150.0f;
  ImGui::Dummy(ImVec2(1, std::max(6.0f, (column_height - h) * 0.5f)));
  model_details_block(details_width, f, shown);
  ImGui::EndChild();
}

void model_details_block(float details_width, const ModelMenuFrame& f, std::optional<std::size_t> shown) {
  // Must be asked for in the same window and id scope as in model_details_column, or the stored
  // height would not be found there.
  const ImGuiID id = ImGui::GetID("spec_block_h");
  ImGui::Dummy(ImVec2(20, 1));
  ImGui::SameLine(0, 0);
  ImGui::BeginGroup();
  model_details_contents(details_width, f, shown);
  ImGui::EndGroup();
  // After EndGroup the last item is the whole group, so its rectangle gives the height of all the
  // contents.
  ui::temp_set(id, ImGui::GetItemRectMax().y - ImGui::GetItemRectMin().y);
}

void model_details_contents(float details_width, const ModelMenuFrame& f, std::optional<std::size_t> shown) {
  ImGui::Dummy(ImVec2(details_width, 0));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + details_width);
  // Narrows allocate_row and menu_body_text for the call below. The old value must be put back, or
  // rows drawn later elsewhere would keep this width.
  const float saved = std::exchange(g_fixed_width, details_width);
  draw_model_details(shown && *shown < f.rows.size() ? std::optional<ModelChoice>(f.rows[*shown].choice)
                                                     : std::nullopt);
  g_fixed_width = saved;
  ImGui::PopTextWrapPos();
}

// The drawer stays set for later frames until it is replaced. With none set, the hint row is blank
// but keeps its height in the panel.
void set_model_menu_key_hints(KeyHintRowDrawer drawer) { g_key_hints = drawer; }
void draw_model_menu_key_hints() {
  if (g_key_hints) g_key_hints();
}

}  // namespace drav::agent
