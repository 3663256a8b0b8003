/*
 * Turns the app's tabs and pane trees into sidebar rows, and works out what a row shows and what a
 * click on it means, without drawing anything. collect_window_rows fills one SessionRowContext per
 * visible tab and passes it to collect_session_rows, which walks the splits and appends a
 * TabRowInfo for each listed leaf. Filtering, ordering, texts, colours and click outcomes then
 * read those records instead of the panes. A row is thus a snapshot: after the app changes, the
 * rows must be collected again. The last functions are plain geometry for the filter bar, the
 * options popup and the tooltip.
 */
#include "app/sidebar/vertical_tabs.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/tabs/agent_panes.h"
#include "app/chrome/panel_parts.h"
#include "drav/core/unicode.h"
#include "drav/shell/login_env.h"

namespace drav::app {

using ui::Rgba;
using ui::rgb;
using ui::themed;

namespace {

bool command_running(const Pane& pane) {
  for (const auto& b : pane.blocks)
    if (b.state == shell::BlockState::Running) return true;
  return false;
}

// The joined "title folder branch" text, lower-cased into `out`. ASCII text (the usual case)
// is lowered through a table in one pass; anything else goes through the full Unicode mapping.
void lowered_filter_text(const TabRowInfo& row, std::string& out) {
  // Built on the first call and reused; bytes outside A to Z map to themselves.
  static const auto table = [] {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[std::size_t(i)] = (i >= 'A' && i <= 'Z') ? (unsigned char)(i + 32) : (unsigned char)i;
    return t;
  }();
  const std::string_view branch = row.branch ? std::string_view(*row.branch) : std::string_view();
  // Sized up front because the lambda writes through a raw pointer; the extra 2 are the separating
  // spaces. The caller's buffer keeps its capacity between rows.
  out.resize(row.title.size() + row.folder.size() + branch.size() + 2);
  char* d = out.data();
  unsigned char high = 0;
  auto put = [&](std::string_view f) {
    for (char c : f) {
      const auto u = static_cast<unsigned char>(c);
      // Collects the bits of every byte, so one test after the loop tells whether any byte was
      // 0x80 or above.
      high |= u;
      *d++ = char(table[u]);
    }
  };
  put(row.title);
  *d++ = ' ';
  put(row.folder);
  *d++ = ' ';
  put(branch);
  // The table pass is thrown away here: the text is joined again from the untouched fields, so the
  // Unicode mapping sees the original letters.
  if (high & 0x80) {
    std::string joined = row.title + ' ' + row.folder + ' ' + std::string(branch);
    out = core::to_lower(joined);
  }
}

}  // namespace

// For example, 0xFF0080C0 gives red 0xC0, green 0x80, blue 0x00 and alpha 0xFF.
Rgba unpack_colour(std::uint32_t packed) {
  return Rgba{std::uint8_t(packed & 0xFF), std::uint8_t((packed >> 8) & 0xFF),
              std::uint8_t((packed >> 16) & 0xFF), std::uint8_t((packed >> 24) & 0xFF)};
}

// Only a default config that is found in the loaded list and has no parameters gives false. A
// configured path that matches no entry counts as taking input.
bool default_config_takes_input(const App& app) {
  if (!app.default_tab_config_file) return true;
  for (const auto& c : app.tab_configs)
    if (c.path && *c.path == *app.default_tab_config_file) return !c.params.empty();
  return true;
}

// A prompt of nothing but whitespace still counts as untouched, while a name given to the pane
// does not. last_session_class relies on this to tell class 2 from class 1.
bool pane_untouched(const Pane& pane) {
  return pane.blocks.empty() && !command_running(pane) && !pane.agent && pane.retired_agents.empty() &&
         !pane.interactive && pane.opened_conversations.empty() && !pane.current_conversation_file &&
         !pane.open_conversation_request && core::trim(pane.prompt_text).empty() && !pane.name &&
         !pane.pending_agent_start && !pane.queued_command && !pane.start_command &&
         pane.exported_vars.empty() && pane.history.entries.empty();
}

// Walks from newest to oldest and lets the first block that is not running decide. With failed,
// succeeded, running the answer is false, because the older failure is never reached.
bool last_command_failed(const Pane& pane) {
  for (auto it = pane.blocks.rbegin(); it != pane.blocks.rend(); ++it) {
    if (it->state == shell::BlockState::Running) continue;
    return it->state == shell::BlockState::Failed;
  }
  return false;
}

std::uint8_t pane_row_state(const Pane& pane) {
  const std::uint8_t terminal = (pane.interactive || command_running(pane)) ? 1 : 0;
  if (!pane.agent) return terminal;
  const auto& a = *pane.agent;
  // A set handoff state overrides everything below it, even a running turn: 0 shows as working, 1
  // as needing the user, any other value as idle.
  if (a.handoff_state) {
    switch (*a.handoff_state) {
      case 0: return 1;
      case 1: return 2;
      default: return 0;
    }
  }
  // Waiting is tested before running, so a turn paused for an approval shows as needing the user.
  if (a.waits_for_user()) return 2;
  if (a.turn_running) return 1;
  return terminal;
}

std::optional<std::string> pane_status_text(const Pane& pane) {
  if (!pane.agent) return std::nullopt;
  const auto& a = *pane.agent;
  if (a.waits_for_user()) return a.pending_approval_summary().value_or("Needs your approval");
  if (a.turn_running) return a.shows_terminal ? "Working in background…" : "Working…";
  // row_detail_lines compares against the exact text "Idle · ready" to decide whether the status
  // is worth a line, so the two must change together.
  return a.shows_terminal ? "Finished in background · click to open" : "Idle · ready";
}

// Returns 0 unless the pane is alone in the only visible tab. From there any sign of use or set-up
// gives 1: a tab title or colour, a default config without input, a touched pane or another
// folder. Only a pane passing all of these gets 2.
std::uint8_t last_session_class(const App& app, const Pane& pane, bool tab_undecorated,
                                bool default_takes_input) {
  const Tab* home = nullptr;
  for (const auto& t : app.tabs)
    if (pane_tree_contains(t.root, pane.id)) {
      home = &t;
      break;
    }
  if (!home || home->hidden || pane_count(home->root) >= 2) return 0;
  // Hidden tabs do not count, so one visible tab beside two hidden ones is still the last session.
  std::size_t visible = 0;
  for (const auto& t : app.tabs) visible += t.hidden ? 0 : 1;
  if (visible > 1) return 0;
  if (!tab_undecorated || !default_takes_input) return 1;
  if (!pane_untouched(pane)) return 1;
  return pane.cwd == pane::default_pane_folder() ? 2 : 1;
}

void collect_session_rows(const PaneTree& node, SessionRowContext& ctx) {
  if (const auto* s = node.split()) {
    collect_session_rows(*s->first, ctx);
    collect_session_rows(*s->second, ctx);
    return;
  }
  const Pane& p = *node.leaf();
  const bool focused_in_tab = ctx.tab && ctx.tab->focused == p.id;
  // With one row per tab, the focused pane stands for the whole tab. If no leaf matches the tab's
  // focused id, the tab gets no row.
  if (ctx.one_row_per_tab && !focused_in_tab) return;

  TabRowInfo row;
  // The pane's own name wins, then the tab title, which applies only when the tab has a single
  // pane. An agent without a conversation title yields an empty title, not "New session".
  if (p.name)
    row.title = *p.name;
  else if (ctx.single_pane && ctx.tab_title)
    row.title = *ctx.tab_title;
  else if (p.agent)
    row.title = p.agent->conversation_title.value_or("");
  else
    row.title = "New session";
  // The summary replaces even a pane's own name: a tab of three panes reads "3 sessions".
  if (ctx.one_row_per_tab && ctx.summarise_tab && ctx.pane_count >= 2)
    row.title = std::to_string(ctx.pane_count) + " sessions";

  row.folder = shell::display_path(p.cwd.string());
  row.branch = p.context.git_branch;
  row.pane_id = p.id;
  row.tab_index = ctx.tab_index;
  row.pane_count = ctx.pane_count;
  if (ctx.tab && ctx.tab->color) row.tab_colour = unpack_colour(*ctx.tab->color);
  row.is_agent = p.agent.has_value();
  // Each tab has a focused pane of its own, so the tab must also be the active one for the row to
  // count as focused.
  row.is_focused = ctx.is_active_tab && focused_in_tab;
  row.last_command_failed = last_command_failed(p);
  row.state = pane_row_state(p);
  row.status_text = pane_status_text(p);
  row.last_session =
      ctx.app ? last_session_class(*ctx.app, p, ctx.tab_undecorated, ctx.default_config_takes_input) : 0;
  if (ctx.rows) ctx.rows->push_back(std::move(row));
}

std::vector<TabRowInfo> collect_window_rows(const App& app) {
  std::vector<TabRowInfo> rows;
  const bool takes_input = default_config_takes_input(app);
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    const Tab& t = app.tabs[i];
    if (t.hidden) continue;
    SessionRowContext ctx;
    ctx.tab = &t;
    // The index into app.tabs, with hidden tabs counted, not the position in the list.
    // row_click_action passes it on in ActivatePane.
    ctx.tab_index = i;
    ctx.one_row_per_tab = app.tab_settings.view_as == ViewAs::Tabs;
    ctx.summarise_tab = app.tab_settings.tab_item == TabItem::Summary;
    ctx.pane_count = pane_count(t.root);
    ctx.single_pane = ctx.pane_count == 1;
    ctx.tab_title = t.title;
    ctx.is_active_tab = i == app.active_tab;
    ctx.tab_undecorated = !t.title && !t.color;
    ctx.default_config_takes_input = takes_input;
    ctx.app = &app;
    ctx.rows = &rows;
    collect_session_rows(t.root, ctx);
  }
  return rows;
}

// The filter must arrive lower-cased, since only the row text is lowered here. The fields are
// searched as one string, so a filter can match across the space between title and folder.
bool row_matches_filter(const TabRowInfo& row, std::string_view lowered_filter) {
  if (lowered_filter.empty()) return true;
  // Kept per thread so that filtering many rows reuses one buffer.
  thread_local std::string text;
  lowered_filter_text(row, text);
  return text.find(lowered_filter) != std::string::npos;
}

// Pass 0 takes agent rows and pass 1 the rest. If rows 1 and 3 of four are agents, the order is 1,
// 3, 0, 2. The is_agent test comes first, so a row's text is lowered at most once over both
// passes.
std::vector<std::size_t> sidebar_row_order(const std::vector<TabRowInfo>& rows, std::string_view lowered_filter) {
  std::vector<std::size_t> out;
  out.reserve(rows.size());
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].is_agent == (pass == 0) && row_matches_filter(rows[i], lowered_filter)) out.push_back(i);
  return out;
}

std::string row_field_text(const TabRowInfo& row, PrimaryInfo which) {
  switch (which) {
    case PrimaryInfo::Command: return row.title;
    case PrimaryInfo::WorkingDirectory: return row.folder;
    case PrimaryInfo::Branch: return row.branch.value_or(row.folder);
  }
  return row.title;
}

std::size_t title_char_limit(bool hovered, bool badge) { return (hovered ? 20 : 24) - (badge ? 4 : 0); }
std::size_t detail_char_limit(bool hovered) { return hovered ? 24 : 30; }

// Line breaks are flattened before the cut, so the limit applies to the text as displayed. A
// hovered row with a badge gets 20 - 4 = 16 characters.
std::string row_title_line(const TabRowInfo& row, PrimaryInfo primary, bool hovered, bool badge) {
  return truncate_with_ellipsis(flatten_to_one_line(row_field_text(row, primary)), title_char_limit(hovered, badge));
}

bool shows_count_badge(const TabRowInfo& row, const TabSettings& settings) {
  return settings.view_as == ViewAs::Tabs && row.pane_count > 1;
}

float count_badge_width(std::uint64_t pane_count) { return pane_count > 9 ? 26.0f : 20.0f; }

// A failure is marked only on an idle row; while something runs, the old failure stays hidden.
RowMarker row_marker(const TabRowInfo& row) {
  if (row.state == 2) return RowMarker::NeedsYou;
  if (row.state == 0 && row.last_command_failed) return RowMarker::Failed;
  return RowMarker::None;
}

std::vector<DetailLine> row_detail_lines(const TabRowInfo& row, const TabSettings& settings) {
  const Rgba muted = ui::muted_text_color();
  const std::string subtitle = row_field_text(row, settings.compact_subtitle);
  // A plain idle status gives way to the subtitle. The same text with a state other than 0, which
  // a handoff can cause, is still shown as the status in that state's colour.
  const bool line1_subtitle = !row.status_text || (*row.status_text == "Idle · ready" && row.state == 0);
  std::vector<DetailLine> out;
  if (line1_subtitle) {
    out.push_back({subtitle, muted});
  } else {
    const Rgba c = row.state == 1 ? ui::accent_color() : row.state == 2 ? ui::success_color() : muted;
    out.push_back({*row.status_text, c});
  }
  if (settings.density != Density::Expanded) return out;
  // If the status took line one, the subtitle moves here. Otherwise this line adds the other fact:
  // the folder under a branch, or else the branch. Without a branch both can be the folder, and
  // the comparison below drops the repeat.
  std::string second;
  if (line1_subtitle)
    second = settings.compact_subtitle == PrimaryInfo::Branch ? row.folder : row.branch.value_or(row.folder);
  else
    second = subtitle;
  // Straight-alpha forms of the premultiplied 4C4E52CC and 7C7C7CCC.
  if (second != out[0].text)
    out.push_back({std::move(second), themed(ui::premultiplied(0x4C, 0x4E, 0x52, 0xCC),
                                             ui::premultiplied(0x7C, 0x7C, 0x7C, 0xCC))});
  return out;
}

// Alpha is scaled too, so an opaque colour at 0.18 ends with alpha 46 (45.9 rounded). The clamp
// comes before the narrowing cast, so large factors cannot wrap around.
Rgba scale_colour(Rgba c, float f) {
  auto ch = [f](std::uint8_t v) {
    const float x = std::round(float(v) * f);
    return std::uint8_t(x > 255.0f ? 255.0f : x < 0.0f ? 0.0f : x);
  };
  return Rgba{ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

RowBackground row_background(const TabRowInfo& row, bool hovered) {
  RowBackground bg;
  // A tab colour replaces the theme's focus and hover fills. Hovered and focused rows then share
  // the 0.5 fill, and only the outline tells them apart.
  if (row.tab_colour) {
    bg.fill = scale_colour(*row.tab_colour, (row.is_focused || hovered) ? 0.5f : 0.18f);
    if (row.is_focused) bg.outline = scale_colour(*row.tab_colour, 0.75f);
    return bg;
  }
  if (row.is_focused) {
    bg.fill = themed(rgb(0xE4, 0xE8, 0xFF), rgb(0x32, 0x32, 0x32));
    bg.outline = themed(rgb(0x87, 0x98, 0xF9), rgb(0x51, 0x51, 0x51));
  } else if (hovered) {
    bg.fill = ui::hover_fill_color();
  }
  return bg;
}

Rgba agent_star_colour(const TabRowInfo& row) {
  switch (row.state) {
    case 1: return ui::accent_color();
    case 2: return ui::success_color();
    default: return row.is_focused ? ui::strong_text_color() : ui::muted_text_color();
  }
}

std::optional<Rgba> agent_badge_colour(std::uint8_t state) {
  if (state == 2) return ui::success_color();
  if (state == 1) return themed(rgb(0x3D, 0x42, 0x50), rgb(0xE6, 0xEC, 0xF5));
  return std::nullopt;
}

// Only class 1 promises a fresh session; the untouched last session, class 2, has the plain text.
const char* close_button_tooltip(std::uint8_t last_session) {
  return last_session == 1 ? "Close session and start a fresh one" : "Close session";
}

StatusWord row_details_status(const TabRowInfo& row) {
  if (row.state == 1) return {"Running", ui::accent_color()};
  if (row.state == 2) return {"Needs your approval", ui::success_color()};
  if (row.last_command_failed) return {"Failed", ui::error_color()};
  return {"Idle", ui::muted_text_color()};
}

// The first matching gesture wins, so a double click that also registers as a primary click starts
// a rename instead of activating the pane.
VerticalTabsAction row_click_action(const TabRowInfo& row, const RowClicks& c, float right, float top) {
  using namespace vertical_tabs_action;
  if (c.double_click) return StartRename{row.pane_id};
  if (c.secondary) return OpenPaneMenu{row.pane_id, right + 2.0f, top};
  if (c.middle) return ClosePane{row.pane_id};
  if (c.primary && !row.is_focused) return ActivatePane{row.tab_index, row.pane_id};
  return std::monostate{};
}

// With 240 available and spacing 4 the field is 240 - 18 - 48 - 8 = 166 wide, the buttons start at
// 188 and 212, and 8 points remain at the right. Below 114 at that spacing the field stays at 40
// and the buttons keep following it.
FilterBarLayout filter_bar_layout(float avail, float spacing) {
  FilterBarLayout l;
  l.field_x = 18.0f;
  // The field measures what is left after the glyph and its 2-point gap.
  l.field_width = std::max(avail - l.field_x - 2.0f * (spacing + 20.0f) - 8.0f, 40.0f);
  l.options_x = l.field_x + l.field_width + spacing;
  l.plus_x = l.options_x + 20.0f + spacing;
  return l;
}

// On a screen from 0 to 1920, a button at 1800 gives 1920 - 197 - 4 = 1719. The left limit is
// applied last, so it wins when the screen is too narrow for both margins.
float view_options_popup_x(float button_left, float screen_left, float screen_right) {
  return std::max(std::min(button_left, screen_right - 197.0f - 4.0f), screen_left + 4.0f);
}

// Centres the pill on the anchor before applying the limit: an anchor from 10 to 30 with a
// 100-wide pill would start at -30 and is moved to 6.
float tooltip_pill_left(const ScreenRect& anchor, float pill_width) {
  return std::max((anchor.min_x + anchor.max_x) * 0.5f - pill_width * 0.5f, 6.0f);
}

}  // namespace drav::app
