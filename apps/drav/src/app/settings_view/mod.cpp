/*
 * Draws the settings window, a navigation column beside one scrolling page, and keeps the view's
 * working copy of the settings in step with the shared record. The view holds `settings`, the copy
 * being edited, `base`, the same record before those edits, and `seen`, the last snapshot taken.
 * commit_settings_view writes just the fields where the first two differ, and
 * adopt_settings_snapshot replaces both when another snapshot appears. show_settings_window adopts
 * first on each frame, then draws and hands back at most one action for the caller to carry out.
 */
#include "app/settings_view/mod.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/app.h"
#include "app/settings_view/shortcuts_page.h"
#include "app/settings_view/widgets.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"
#include "settings/session.h"

namespace drav::app {

SettingsView::SettingsView(SettingsView&&) noexcept = default;
SettingsView& SettingsView::operator=(SettingsView&&) noexcept = default;
SettingsView::~SettingsView() = default;

namespace {

namespace C = settings_colour;

// The one stored set of hooks, made on first use. set_settings_window_hooks replaces the whole
// struct, so a caller that leaves shortcut_capturing empty drops the default given here.
SettingsWindowHooks& hooks() {
  // A chord being recorded keeps its Escape: it cancels the capture, not the window.
  static SettingsWindowHooks h{.shortcut_capturing = shortcut_capture_active};
  return h;
}

constexpr float kNavWidth = 240.0f;

// Hashes the text alone, without ImGui's id stack, so the name must be unique. The repeated
// navigation rows use ImGui::GetID under a pushed id instead.
std::uint32_t hash_id(const char* text) { return ImHashStr(text); }

// Hover opacity fading over 0.12 s; nothing below 0.01.
float hover_fade(std::uint32_t id, bool hovered) {
  const float t = ui::animate_bool(id, hovered, 0.12f);
  return t < 0.01f ? 0.0f : t;
}

// A button over a rectangle the caller has laid out. ItemSize moves the layout on by the size of
// `r` from wherever the cursor is, so the cursor must already stand at the top left corner of `r`.
bool clickable(const char* id, ui::Rect r, bool* hovered) {
  const ImRect bb(r.min.x, r.min.y, r.max.x, r.max.y);
  const ImGuiID iid = ImGui::GetID(id);
  ImGui::ItemSize(bb);
  // False for an item clipped out of view. ButtonBehavior, which would set `hovered`, is then
  // skipped, so the flag is cleared by hand.
  if (!ImGui::ItemAdd(bb, iid)) {
    *hovered = false;
    return false;
  }
  bool held = false;
  const bool pressed = ImGui::ButtonBehavior(bb, iid, hovered, &held);
  if (*hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return pressed;
}

void paint_left(ui::Painter& p, float x, float cy, std::string_view text, ui::FontId font, ui::Rgba colour,
                float width) {
  // The caller passes the width so that a cached one can be used; a width 10 too large would move
  // the text 5 to the right.
  p.text({x + width * 0.5f, cy}, text, font, colour);
}

// The group headings are plain ASCII; upper-casing into a buffer keeps the frame free of
// allocations.
std::string_view upper_heading(std::string_view title, char (&upper)[32]) {
  // Keeps at most 31 characters and cuts the rest. The result points into the caller's buffer and
  // must not outlive it.
  const std::size_t n = std::min(title.size(), sizeof upper - 1);
  for (std::size_t i = 0; i < n; ++i) upper[i] = char(title[i] >= 'a' && title[i] <= 'z' ? title[i] - 32 : title[i]);
  return std::string_view(upper, n);
}

constexpr ui::FontId kRowFont = ui::proportional_font(12), kHeadingFont = ui::proportional_font(10),
                     kTitleFont{17, ui::FontFamily::Bold}, kGlyphFont = ui::monospace_font(11);
constexpr std::string_view kFooterText = "Open settings file", kFooterGlyph = "</>";

// The column's fixed texts, measured again only when the atlas is rebuilt.
struct NavWidths {
  // Starts at the largest value so that the first comparison with the atlas generation fails and
  // everything is measured.
  std::uint64_t atlas = ~std::uint64_t(0);
  float pages[17] = {};
  float headings[8] = {};
  float title = 0, glyph = 0, footer = 0;
};
constexpr std::uint32_t kNavWidths = 0x5e7730a7u;

// Keeps the widths in the UI's temporary store and makes a new entry when there is none. A rebuilt
// atlas can change glyph widths, so a new generation measures the texts again; otherwise the call
// is a lookup and a comparison.
const NavWidths& nav_widths() {
  NavWidths* w = ui::temp_get<NavWidths>(kNavWidths);
  if (!w) w = &ui::temp_set(kNavWidths, NavWidths{});
  const std::uint64_t atlas = ui::atlas_generation(ImGui::GetCurrentContext());
  if (w->atlas == atlas) return *w;
  w->atlas = atlas;
  for (std::size_t i = 0; i < 17; ++i)
    w->pages[i] = ui::text_width(agent::settings_page_title(static_cast<SettingsPage>(i)), kRowFont);
  const auto sections = agent::settings_sections();
  // Sections past the eighth get no slot; heading_width measures those on the spot.
  for (std::size_t i = 0; i < sections.size() && i < std::size(w->headings); ++i) {
    char upper[32] = {};
    w->headings[i] = ui::text_width(upper_heading(sections[i].title, upper), kHeadingFont);
  }
  w->title = ui::text_width("Settings", kTitleFont);
  w->glyph = ui::text_width(kFooterGlyph, kGlyphFont);
  w->footer = ui::text_width(kFooterText, kRowFont);
  return *w;
}

float heading_width(const agent::SettingsSection& section, std::string_view upper) {
  const auto sections = agent::settings_sections();
  // The slot is found from the section's address, so `section` has to be an element of that array
  // and not a copy.
  const auto i = std::size_t(&section - sections.data());
  return i < sections.size() && i < std::size(nav_widths().headings) ? nav_widths().headings[i]
                                                                      : ui::text_width(upper, kHeadingFont);
}

// The page list of one group: heading and rows; nothing when no page is listed.
void nav_group(const agent::SettingsSection& section, const agent::SettingsFilter& filter, SettingsView& view) {
  std::size_t pos = 0;
  // Looked up before anything is laid out, so a group with no match leaves neither heading nor
  // gap. `pos` carries the place in the group from this call to those of the loop below.
  std::uint8_t first = agent::next_matching_settings_page(filter, pos);
  if (first == agent::kNoSettingsPage) return;
  ImGui::Dummy(ImVec2(0, 10));
  const float w = ImGui::GetContentRegionAvail().x;
  ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, 18));
  settings_paint([&](ui::Painter& p) {
    char upper[32] = {};
    const std::string_view heading = upper_heading(section.title, upper);
    paint_left(p, at.x + 12, at.y + 9, heading, kHeadingFont, C::muted_text(), heading_width(section, heading));
  });
  ImGui::Dummy(ImVec2(0, 2));
  for (std::uint8_t page = first; page != agent::kNoSettingsPage; page = agent::next_matching_settings_page(filter, pos)) {
    const auto p_enum = static_cast<SettingsPage>(page);
    const std::string_view label = agent::settings_page_title(p_enum);
    const float label_width = page < 17 ? nav_widths().pages[page] : ui::text_width(label, kRowFont);
    at = ImGui::GetCursorScreenPos();
    const ui::Rect row{{at.x, at.y}, {at.x + w, at.y + 30}};
    ImGui::PushID(int(page));
    bool hovered = false;
    const bool clicked = clickable("nav_row", row, &hovered);
    const float fade = hover_fade(ImGui::GetID("nav_hover"), hovered);
    ImGui::PopID();
    // Read before the click is handled, so the highlight moves one frame after the click, while
    // the page area, drawn later, already shows the new page.
    const bool selected = view.page == p_enum;
    settings_paint([&](ui::Painter& p) {
      const ui::Rect bg{{row.min.x, row.min.y + 1}, {row.max.x, row.max.y - 1}};
      if (selected) p.rect(bg, 6, ui::rgb(2, 38, 251), {});
      else if (fade > 0) p.rect(bg, 6, at_percent(C::hover_wash(), fade * 100), {});
      paint_left(p, row.min.x + 12, row.center().y, label, kRowFont,
                 selected ? ui::rgb(255, 255, 255) : C::primary_text(), label_width);
    });
    if (clicked) view.page = p_enum;
    ImGui::Dummy(ImVec2(0, 1));
  }
}

void settings_nav_list(SettingsView& view, std::string_view query) {
  for (const agent::SettingsSection& section : agent::settings_sections()) {
    // The team flag has three states: without team info it is unset, which is not the same as
    // false.
    agent::SettingsFilter f{section.pages, query, view.page,
                            view.team_page.info ? std::optional<bool>(view.team_page.info->enabled) : std::nullopt};
    nav_group(section, f, view);
  }
}

// The look of the controls inside the page area, undone by the destructor.
struct PageStyle {
  // The pushes go onto ImGui's shared style stacks, so the object has to be created after
  // BeginChild and destroyed before EndChild, as the block in show_settings_window does.
  PageStyle() {
    const bool light = ui::is_light_theme();
    auto col = [](ImGuiCol c, ui::Rgba v) { ImGui::PushStyleColor(c, v.packed()); };
    const ui::Rgba solid = light ? ui::rgb(228, 229, 232) : ui::rgb(42, 42, 42);
    const ui::Rgba hover = light ? ui::rgb(234, 238, 247) : ui::rgb(48, 48, 48);
    col(ImGuiCol_Button, ui::kNoFill);
    col(ImGuiCol_ButtonHovered, hover);
    col(ImGuiCol_ButtonActive, hover);
    col(ImGuiCol_FrameBg, solid);
    col(ImGuiCol_FrameBgHovered, hover);
    col(ImGuiCol_FrameBgActive, hover);
    col(ImGuiCol_Border, light ? ui::rgb(198, 202, 214) : ui::rgb(49, 49, 49));
    col(ImGuiCol_NavHighlight, C::accent());
    col(ImGuiCol_CheckMark, C::accent());
    col(ImGuiCol_Header, hover);
    col(ImGuiCol_HeaderHovered, hover);
    col(ImGuiCol_HeaderActive, hover);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 6.0f);
  }
  ~PageStyle() {
    // These counts must follow each push added to or removed from the constructor, or ImGui's
    // style stacks are left unbalanced.
    ImGui::PopStyleVar(4);
    ImGui::PopStyleColor(12);
  }
};

// Field by field through the record's description: keys whose values differ between the copy
// and its base are taken from the copy, every other key from the newest record.
settings::DravSettings merged_onto(const settings::DravSettings& latest, const settings::DravSettings& copy,
                                   const settings::DravSettings& base) {
  // A three-way merge. If the base has a = 1, b = 1, the copy a = 2, b = 1 and the latest a = 1, b
  // = 3, the result is a = 2, b = 3. Where both sides changed the same key, the copy wins.
  json::Value now, mine, from;
  json::to_json(latest, now);
  json::to_json(copy, mine);
  json::to_json(base, from);
  for (const json::FieldDesc& field : json::desc_of<settings::DravSettings>().fields) {
    const auto m = mine.find(field.key);
    const auto b = from.find(field.key);
    const bool in_mine = m != mine.end(), in_base = b != from.end();
    // A key absent from both sides counts as unchanged, one absent from a single side as changed.
    // Values are compared only when both exist, so no end iterator is read. A field is compared
    // and taken as a whole, so two edits inside one list are not combined.
    if (in_mine == in_base && (!in_mine || *m == *b)) continue;
    if (in_mine) now[field.key] = *m;
    else now.erase(field.key);
  }
  // Should the merged value fail to read back, the copy is stored whole: the edits made here are
  // kept, but changes made elsewhere are overwritten.
  auto read = json::from_json_value<settings::DravSettings>(now);
  return read ? *read : copy;
}

}  // namespace

SettingsView new_settings_view() {
  SettingsView v;
  v.settings = settings::load_settings_file();
  // Equal at the start, so a commit before any edit finds no changed field.
  v.base = v.settings;
  v.seen = settings::settings_snapshot();
  v.account_email = settings::signed_in_email();
  return v;
}

// Replaces a view that is already open, so its search text and uncommitted edits are dropped. The
// page is also kept as a number in `app.window`; the other overload turns such a number back into
// a page.
void open_settings_window(App& app, SettingsPage page) {
  app.settings_view = new_settings_view();
  app.settings_view->page = page;
  app.window.settings_page = static_cast<std::uint32_t>(page);
  app.window.settings_capturing_action_chord = false;
  ui::keyboard_starts_afresh();
}

void open_settings_window(App& app, std::uint32_t page) {
  // Keeps a bad number from becoming a page outside the 17 that the tables cover: 16 is taken as
  // it is, 17 opens Account.
  open_settings_window(app, page < 17 ? static_cast<SettingsPage>(page) : SettingsPage::Account);
}

bool settings_page_covers_panes(const App& app) { return app.settings_view.has_value(); }

void set_settings_window_hooks(SettingsWindowHooks h) { hooks() = h; }

const SettingsWindowHooks& settings_window_hooks() { return hooks(); }

std::string settings_query(std::string_view search) {
  const std::string_view t = core::trim(search);
  return t.empty() ? std::string() : core::to_lower(t);
}

std::vector<SettingsPage> nav_pages_matching(std::span<const SettingsPage> group, std::string_view query,
                                             const SettingsView& view) {
  return agent::section_matching_pages(
      {group, query, view.page, view.team_page.info ? std::optional<bool>(view.team_page.info->enabled) : std::nullopt});
}

// Looks at page titles alone, and expects a query made by settings_query: the titles are
// lower-case, so a capital letter in the query would match nothing.
bool settings_nav_no_match(std::string_view query) {
  if (query.empty()) return false;
  for (std::size_t i = 0; i < 17; ++i)
    if (agent::settings_page_title_lower(static_cast<SettingsPage>(i)).find(query) != std::string_view::npos)
      return false;
  return true;
}

void commit_settings_view(SettingsView& view) {
  // The merge starts from the record as it is inside update_settings, not from the one this view
  // last saw, so changes made elsewhere in between survive.
  const settings::DravSettings copy = view.settings;
  const settings::DravSettings base = view.base;
  settings::update_settings([&](settings::DravSettings& s) { s = merged_onto(s, copy, base); });
  // The view takes back the merged record. Moving `seen` on stops the next frame from treating
  // this commit as a foreign one, and the new `base` makes later edits count from here.
  view.seen = settings::settings_snapshot();
  view.settings = *view.seen;
  view.base = view.settings;
}

void adopt_settings_snapshot(SettingsView& view) {
  settings::SettingsSnapshot now = settings::settings_snapshot();
  // While the snapshot is the same, edits in progress stay untouched. Once it differs, both
  // records are replaced, and edits not yet committed are lost.
  if (now == view.seen) return;
  view.seen = std::move(now);
  view.settings = *view.seen;
  view.base = view.settings;
}

std::optional<SettingsAction> draw_settings_nav(ui::Rect column, SettingsView& view) {
  std::optional<SettingsAction> action;
  const float left = column.min.x + 12, right = column.max.x - 12, w = right - left;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  ImGui::SetCursorScreenPos(ImVec2(left, column.min.y));
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(w, 18));
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(w, 24));
    settings_paint(
        [&](ui::Painter& p) { paint_left(p, at.x + 10, at.y + 12, "Settings", kTitleFont, C::primary_text(), nav_widths().title); });
  }
  ImGui::Dummy(ImVec2(w, 12));
  focus_text_field("settings_search", view.search, "Search settings", true, false, w);
  ImGui::Dummy(ImVec2(w, 6));
  // Searching is rare; the empty query costs nothing.
  const std::string query = settings_query(view.search);
  if (settings_nav_no_match(query)) {
    ImGui::Dummy(ImVec2(w, 10));
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 10);
    {
      ui::FontScope f(ui::proportional_font(13));
      ImGui::PushStyleColor(ImGuiCol_Text, C::primary_text().packed());
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w - 10);
      ImGui::TextUnformatted(("No settings match \u201c" + std::string(core::trim(view.search)) + "\u201d").c_str());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(w, 4));
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 10);
    {
      ui::FontScope f(ui::proportional_font(11.5f));
      ImGui::PushStyleColor(ImGuiCol_Text, C::muted_text().packed());
      ImGui::TextUnformatted("Clear the search to see every page.");
      ImGui::PopStyleColor();
    }
  }
  // Taken after the search field and the no-match message, so the list starts lower when that
  // message shows.
  const float list_top = ImGui::GetCursorScreenPos().y;
  ImGui::EndGroup();
  // The footer: 32 high, its bottom 16 above the column's bottom.
  const ui::Rect footer{{left, column.max.y - 16 - 32}, {right, column.max.y - 16}};
  // With the column's bottom at 800 the footer spans 752 to 784 and the list ends at 744. In a
  // very short window the list height could fall to zero or below, which BeginChild reads as a
  // request to fill the space, hence the minimum of 1.
  const float list_bottom = footer.min.y - 8;
  ImGui::SetCursorScreenPos(ImVec2(left, list_top));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, 0u);
  // Flattened: the arrow keys move the ring from the search field straight onto the rows.
  if (ImGui::BeginChild("settings_nav_list", ImVec2(w, std::max(1.0f, list_bottom - list_top)), false,
                        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NavFlattened)) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    settings_nav_list(view, query);
    ImGui::PopStyleVar();
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::SetCursorScreenPos(ImVec2(footer.min.x, footer.min.y));
  bool hovered = false;
  const bool clicked = clickable("settings_file_footer", footer, &hovered);
  const float fade = hover_fade(hash_id("settings_file_footer_hover"), hovered);
  settings_paint([&](ui::Painter& p) {
    p.rect(footer, 6, fade > 0 ? at_percent(C::control_hover(), fade * 100) : ui::kNoFill, {1, C::control_border()});
    const float gw = nav_widths().glyph, tw = nav_widths().footer;
    // Centres glyph, gap and text as one: widths of 20 and 110 make 138, so the glyph starts 69
    // left of the centre and the text 41 left of it.
    const float x0 = footer.center().x - (gw + 8 + tw) * 0.5f;
    paint_left(p, x0, footer.center().y, kFooterGlyph, kGlyphFont, C::muted_text(), gw);
    paint_left(p, x0 + gw + 8, footer.center().y, kFooterText, kRowFont, C::primary_text(), tw);
  });
  if (clicked) action = SettingsAction{settings_action::OpenInEditor{settings::settings_file_path(view.settings)}};
  ImGui::PopStyleVar();
  return action;
}

std::optional<SettingsAction> show_settings_window(ui::Rect rect, SettingsView& view, bool escape) {
  // A record committed elsewhere since the last frame becomes the copy.
  adopt_settings_snapshot(view);
  drive_account_data(view);

  settings_paint([&](ui::Painter& p) { p.rect(rect, 0, ui::themed(ui::rgb(245, 245, 246), ui::rgb(5, 5, 5)), {}); });

  // The close button.
  const ui::Vec2 cc{rect.max.x - 24, rect.min.y + 24};
  const ui::Rect close{{cc.x - 13, cc.y - 13}, {cc.x + 13, cc.y + 13}};
  ImGui::SetCursorScreenPos(ImVec2(close.min.x, close.min.y));
  bool close_hovered = false;
  const bool close_clicked = clickable("settings_close", close, &close_hovered);
  const float close_fade = hover_fade(hash_id("settings_close_hover"), close_hovered);
  settings_paint([&](ui::Painter& p) {
    if (close_fade > 0)
      p.rect(close, 7, at_percent(ui::themed(ui::rgb(235, 236, 239), ui::rgb(32, 32, 32)), close_fade * 100), {});
    ui::paint_x_glyph(p, close_hovered ? C::primary_text() : C::muted_text(), cc.x, cc.y, 3.8025f, 1.3f);
  });

  // Escape goes first to what is open inside the window: a library review is closed, and a chord
  // being recorded just keeps the window from closing. A hook may be empty, so each is tested
  // before its call.
  if (escape) {
    const SettingsWindowHooks& h = hooks();
    if (h.library_review_open && h.library_review_open(view)) {
      if (h.close_library_review) h.close_library_review(view, false);
      escape = false;
    } else if (h.shortcut_capturing && h.shortcut_capturing(view)) {
      escape = false;
    }
  }
  // Returns before the column and the page are drawn, so no control there can act in the closing
  // frame. A review or a chord capture holds back Escape but not a click on the cross.
  if (close_clicked || escape) return SettingsAction{settings_action::Close{}};

  // The navigation column.
  const ui::Rect column{rect.min, {rect.min.x + kNavWidth, rect.max.y}};
  settings_paint([&](ui::Painter& p) {
    p.rect(column, 0, ui::themed(ui::rgb(255, 255, 255), ui::rgb(17, 17, 17)), {});
    p.line({column.max.x, rect.min.y}, {column.max.x, rect.max.y},
           {1, ui::themed(ui::rgb(216, 217, 220), ui::rgb(30, 30, 30))});
  });
  std::optional<SettingsAction> action = draw_settings_nav(column, view);

  // The page area and its scroll area, one per page label.
  const ui::Rect area{{column.max.x + 1, rect.min.y}, rect.max};
  // The area starts 1 right of the column to clear its border line. In a window from 0 to 1000 it
  // spans 241 to 1000, and the content 277 to 964.
  const ui::Rect inner{{area.min.x + 36, area.min.y + 22}, {area.max.x - 36, area.max.y - 22}};
  ImGui::SetCursorScreenPos(ImVec2(inner.min.x, inner.min.y));
  ImGui::PushID("settings_scroll");
  ImGui::PushStyleColor(ImGuiCol_ChildBg, 0u);
  const std::string_view label = agent::settings_page_title(view.page);
  // ImGui keeps a child's scroll position under its id, so with the page title in the id each page
  // returns to where it was left.
  ImGui::PushID(label.data(), label.data() + label.size());
  if (ImGui::BeginChild("page", ImVec2(std::max(1.0f, inner.width()), std::max(1.0f, inner.height())), false,
                        ImGuiWindowFlags_NoBackground)) {
    PageStyle style;
    bool changed = false;
    settings_page_body(area, view, changed, action);
  }
  ImGui::EndChild();
  ImGui::PopID();
  ImGui::PopStyleColor();
  ImGui::PopID();
  // One action a frame: a sign-in waits for a frame without one.
  if (view.sign_in_to_announce && !action)
    action = SettingsAction{settings_action::SettingsRequest{"signed_in", *std::exchange(view.sign_in_to_announce, std::nullopt)}};
  // Reporting a sign-in also empties it, so it goes out once; while another action is present it
  // is left as it is.
  return action;
}

}  // namespace drav::app
