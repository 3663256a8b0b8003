// The landing page over an empty conversation: the greeting, where the agent works, the
// free-key offer, recent conversations or prompt suggestions, and four key hints.
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <fmt/format.h>

#include "agent/ui_menu/model_panel.h"
#include "agent/relay_client/account/account_cache.h"
#include "agent/agent_session.h"
#include "agent/saved/conversation_store.h"
#include "agent/context/library_index.h"
#include "agent/ui/composer/composer.h"
#include "agent/session/composer_rules.h"
#include "agent/session/sending.h"
#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/text_format.h"
#include "agent/ui/helpers/tooltips.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/text_editor.h"
#include "drav/ui/widgets.h"
#include "agent/ui/helpers/palette.h"

namespace drav::agent {

namespace {

// Lays the page out from measured heights, anchored to the bottom of its area, and handles its
// clicks while drawing. draw_landing_page first settles what there is to show (key offer, recent
// conversations or else suggestions), derives the box and page heights from that, then draws
// downwards with y as the running position. click_row supplies the button and hover wash under a
// row, and fitted_left the text on it, cut to the pane's width. landing_suggestions and
// free_key_text keep their results between frames. Most clicks leave a request in the composer
// state or session, while links, the model menu and suggested prompts are acted on at once.
ui::Rgba row_title() { return ui::themed(ui::rgb(61, 64, 70), ui::rgb(190, 190, 190)); }
ui::Rgba wash() { return ui::themed(ui::rgb(235, 236, 239), ui::rgb(32, 32, 32)); }

// A null note leaves out the bracketed remark in free_key_text.
struct FreeKeyProvider {
  const char* name;
  const char* host;
  const char* page;
  const char* note;
};
constexpr FreeKeyProvider kFreeKeys[] = {
    {"Groq", "console.groq.com", "https://console.groq.com/keys", nullptr},
    {"Gemini", "aistudio.google.com", "https://aistudio.google.com/apikey",
     "free tier not for users in the EEA, UK or Switzerland"},
};

struct Row {
  bool clicked = false;
  bool hovered = false;
};
// Paints the wash itself, so callers draw the row's text after this call or the wash would cover
// it. The size is kept at 1 or more because ImGui asserts on an invisible button of zero size.
Row click_row(const char* id, ui::Rect r, ui::Painter& p) {
  ImGui::SetCursorScreenPos(ImVec2(r.min.x, r.min.y));
  Row row;
  row.clicked = ImGui::InvisibleButton(id, ImVec2(std::max(r.width(), 1.0f), std::max(r.height(), 1.0f)));
  row.hovered = ImGui::IsItemHovered();
  if (row.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    p.rect(r, 4.0f, wash(), ui::Stroke{});
  }
  return row;
}

// The painter centres text on the given point, so half the width is added to make x the left edge.
void left_text(ui::Painter& p, float x, float cy, std::string_view t, ui::FontId f, ui::Rgba c) {
  p.text({x + ui::text_width(t, f) / 2, cy}, t, f, c);
}

// A one-line text from x, cut to end by `right` (left out where there is no room for a
// letter): a narrow pane shows the start of each line, never one line over another.
float fitted_left(ui::Painter& p, float x, float cy, std::string_view t, ui::FontId f, ui::Rgba c, float right) {
  // The return value is where the text ended, or x itself when nothing was drawn. Callers compare
  // it with the full width to learn whether the text was cut.
  if (right - x < 12.0f) return x;
  const std::string_view shown = remembered_cut(CutKind::FlatEnd, t, f, right - x);
  left_text(p, x, cy, shown, f, c);
  return x + ui::text_width(shown, f);
}

// What the page shows is worked out when its inputs change, not every frame: an idle window
// draws many panes' landing pages and allocates nothing for them.

// The suggestions of a library snapshot (held, so its address stays its own).
const std::vector<PromptSuggestion>& landing_suggestions(const std::filesystem::path& folder) {
  struct Entry {
    LibraryItems items;
    std::vector<PromptSuggestion> rows;
  };
  // The returned reference points into this vector. A later call that adds an entry can move or
  // erase entries, so the reference must not be kept beyond the drawing it was fetched for.
  thread_local std::vector<Entry> cache;
  const LibraryItems items = library_for_folder(folder)->snapshot();
  for (const Entry& e : cache)
    if (e.items == items) return e.rows;
  // The library is read again every few seconds into a new snapshot, mostly the same items:
  // the rows made for them serve the new one too.
  for (Entry& e : cache)
    if (e.items && items && *e.items == *items) {
      // Adopting the new snapshot lets the next frame match by pointer in the first loop instead
      // of comparing the contents again.
      e.items = items;
      return e.rows;
    }
  // Holds at most eight entries; the one added first goes, however recently it was used.
  if (cache.size() >= 8) cache.erase(cache.begin());
  cache.push_back({items, suggested_prompts(usable_library_prompts(items))});
  return cache.back().rows;
}

// "{name} — get a free key at {host}" and its note, made once.
const std::string& free_key_text(std::size_t i) {
  // Built on the first call, in the order of kFreeKeys, so an index into that array is valid here.
  // The index is not checked.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (const auto& k : kFreeKeys) {
      std::string t = fmt::format("{} \xE2\x80\x94 get a free key at {}", k.name, k.host);
      if (k.note) t += fmt::format(" ({})", k.note);
      out.push_back(std::move(t));
    }
    return out;
  }();
  return texts[i];
}

}  // namespace

void draw_landing_page(AgentSession& s, ui::Rect area, const std::filesystem::path& folder) {
  ComposerState& c = s.composer;
  auto p = ui::window_painter();
  // Before drawing.
  if (provider_keys_saved() == 255) check_saved_provider_keys();
  const bool free_key = show_free_key_box(provider_keys_saved(), cached_credits_remaining(), cached_personal_remaining());
  // Held for the whole function, as the rows below refer to its titles, times and paths. A null
  // list counts as no conversations.
  const ConversationList list = conversation_list_snapshot();
  const std::size_t recent = list ? std::min<std::size_t>(list->size(), 4) : 0;
  static const std::vector<PromptSuggestion> kNone;
  // Both branches are lasting objects, so the reference binds without a copy, and the library is
  // not consulted while there are conversations to list.
  const std::vector<PromptSuggestion>& suggestions = recent == 0 ? landing_suggestions(folder) : kNone;
  const std::size_t n = recent ? recent : suggestions.size();
  const ImGuiID open_key = ImGui::GetID("landing_box_open");
  ImGuiStorage* st = ImGui::GetStateStorage();
  // Whether the box is open lives in the ImGui window's storage, open by default. The value is
  // read once here, so a click on the header shows from the next frame.
  const bool open = st->GetBool(open_key, true);
  // Four rows give 3 * 21.3 + 36.7 + 14.7 = 115.3; a closed or empty box is just its header of 31.
  // The test for n == 0 also keeps n - 1 from wrapping round, as n is unsigned.
  const float box_h = (!open || n == 0) ? 31.0f : (n - 1) * 21.3f + 36.7f + 14.7f;
  const float H = (free_key ? 125.3f : 27.3f) + 23.7f + box_h + 22.7f;
  const float x0 = area.min.x + 16, xr = area.max.x - 16;
  // Places the page near the bottom but never starts it less than 39 below the top. Without the
  // key offer and with four rows H is 189, so an area from 0 to 600 gives y1 = 329.1. At a height
  // of 300 the result would be 29.1, so 39 is used and the page runs on downwards. 63.9 is three
  // steps of 21.3 between the four key hints.
  const float y1 = std::max(area.max.y - (H + 63.9f + 18), area.min.y + 39);
  p.line({area.min.x, y1 - 31}, {area.max.x, y1 - 31}, ui::Stroke{1.0f, rule_colour()});
  p.circle({x0 + 9, y1}, 9.0f, ui::themed(ui::rgb(228, 229, 232), ui::rgb(0, 0, 0)), ui::Stroke{});
  paint_sparkle(p, primary_text_color(), x0 + 9, y1, 5.0f, 0.0f);
  fitted_left(p, x0 + 28, y1, "Start a conversation with Drav", ui::bold_font(20.0f), primary_text_color(), xr);
  const ui::FontId f13 = ui::proportional_font(13.0f), f11 = ui::proportional_font(11.0f);
  float y = y1 + 27.3f;
  {
    static constexpr std::string_view kWhere = "Describe a task below and Drav will work in ";
    const float wx = fitted_left(p, x0, y, kWhere, f13, secondary_text_color(), xr);
    // The folder follows only a whole sentence.
    const bool whole = wx >= x0 + ui::text_width(kWhere, f13) - 0.5f;
    if (whole && s.ssh_host) {
      const float hx = fitted_left(p, wx, y, *s.ssh_host, f13, primary_text_color(), xr);
      // The ":~" is added only behind a complete host name; after a shortened one it would read as
      // part of another name.
      if (hx >= wx + ui::text_width(*s.ssh_host, f13) - 0.5f) fitted_left(p, hx, y, ":~", f13, primary_text_color(), xr);
    } else if (whole) {
      fitted_left(p, wx, y, s.folder_display.empty() ? std::string_view(folder.native()) : std::string_view(s.folder_display),
                  f13, primary_text_color(), xr);
    }
  }
  if (free_key) {
    y += 22;
    fitted_left(p, x0, y, "No credits and no key yet \xE2\x80\x94 two providers give you a key for free:",
                ui::proportional_font(12.5f), primary_text_color(), xr);
    for (std::size_t i = 0; i < std::size(kFreeKeys); ++i) {
      y += 22;
      const ui::Rect r{{x0 - 10, y - 11}, {std::max(area.max.x - 34, x0 + 110), y + 11}};
      // The rows share one button name, and the provider's name keeps their ids apart.
      ImGui::PushID(kFreeKeys[i].name);
      const Row row = click_row("landing_free_key", r, p);
      ImGui::PopID();
      fitted_left(p, x0 + 12, y, free_key_text(i), ui::proportional_font(12.0f), accent_colour(), xr);
      if (row.clicked) open_link_with_feedback(kFreeKeys[i].page);
    }
    y += 22;
    fitted_left(p, x0, y, "Then paste it in Settings \xE2\x86\x92 AI \xE2\x86\x92 Provider API keys, and send your prompt.",
                ui::proportional_font(11.5f), secondary_text_color(), xr);
  }
  // The box.
  const float top = y + 23.7f - 10;
  const ui::Rect box{{x0, top}, {xr, top + box_h}};
  p.rect(box, 4.0f, ui::kNoFill, ui::Stroke{1.0f, rule_colour()});
  {
    const ui::Rect header{{box.min.x + 1, box.min.y + 1}, {box.max.x - 1, box.min.y + 30}};
    const float hy = box.min.y + 15.5f;
    bool view_all = false;
    const float vw = ui::text_width("View all", f11);
    const char* title = recent ? "Recent activity" : "Try one of these";
    const ui::FontId tf = ui::medium_font(11.0f);
    const float title_x = x0 + 29.3f;
    // "View all" keeps its place while the title beside it can show a few letters; the count
    // only where it fits whole before whatever follows.
    const bool view_all_fits = recent && title_x + 40.0f + 8.0f <= box.max.x - 12 - vw;
    const float header_end = view_all_fits ? box.max.x - 12 - vw - 8 : box.max.x - 12;
    // Submitted before the header that lies under it: ImGui gives the hover to the first of two
    // overlapping items, so the header cannot take clicks meant for "View all".
    if (view_all_fits) {
      const ui::Rect vr{{box.max.x - 12 - vw, hy - 8}, {box.max.x - 12, hy + 8}};
      ImGui::SetCursorScreenPos(ImVec2(vr.min.x, vr.min.y));
      view_all = ImGui::InvisibleButton("landing_view_all", ImVec2(vr.width(), vr.height()));
      const bool hv = ImGui::IsItemHovered();
      left_text(p, vr.min.x, hy, "View all", f11, hv ? primary_text_color() : faint_text_color());
    }
    const Row h = click_row("landing_box_header", header, p);
    const ui::Stroke cs{1.6f, secondary_text_color()};
    const ui::Vec2 cc{x0 + 18, hy};
    // The chevron points down for an open box and right for a closed one.
    if (open) {
      p.line({cc.x - 3.6f, cc.y - 1.98f}, {cc.x, cc.y + 1.98f}, cs);
      p.line({cc.x, cc.y + 1.98f}, {cc.x + 3.6f, cc.y - 1.98f}, cs);
    } else {
      p.line({cc.x - 1.98f, cc.y - 3.6f}, {cc.x + 1.98f, cc.y}, cs);
      p.line({cc.x + 1.98f, cc.y}, {cc.x - 1.98f, cc.y + 3.6f}, cs);
    }
    const float title_end = fitted_left(p, title_x, hy, title, tf, secondary_text_color(), header_end);
    const std::string count = landing_header_count(recent, suggestions.size());
    if (title_end >= title_x + ui::text_width(title, tf) - 0.5f && title_end + 8 + ui::text_width(count, f11) <= header_end)
      left_text(p, title_end + 8, hy, count, f11, faint_text_color());
    if (view_all) c.pending_slash_command = "/conversations";
    else if (h.clicked) st->SetBool(open_key, !open);
  }
  if (open) {
    const auto now = std::chrono::system_clock::now();
    for (std::size_t i = 0; i < n; ++i) {
      // The same 36.7 and 21.3 as in box_h, so the last row's centre stays 14.7 above the box's
      // bottom edge. Each row reaches 10.65 up and down, half a step, which leaves no dead strip
      // between neighbours.
      const float cy = box.min.y + 36.7f + 21.3f * i;
      const ui::Rect r{{box.min.x + 1, cy - 10.65f}, {box.max.x - 1, cy + 10.65f}};
      ImGui::PushID(static_cast<int>(i));
      const Row row = click_row("landing_box_row", r, p);
      ImGui::PopID();
      std::string age;  // a few characters: no allocation
      if (recent) age = format_relative_age((*list)[i].time, now);
      const std::string& title = recent ? (*list)[i].title : suggestions[i].title;
      // The age keeps to rows that leave its title some room.
      if (box.max.x - 13 - ui::text_width(age, f11) - 16 - (x0 + 12.7f) < 40.0f) age.clear();
      const float aw = age.empty() ? 0.0f : ui::text_width(age, f11);
      const float end = age.empty() ? box.max.x - 13 : box.max.x - 13 - aw - 16;
      const std::string_view t = remembered_cut(CutKind::FlatEnd, title, f11, std::max(end - (x0 + 12.7f), 0.0f));
      left_text(p, x0 + 12.7f, cy, t, f11, row.hovered ? primary_text_color() : row_title());
      if (!age.empty()) left_text(p, box.max.x - 13 - aw, cy, age, f11, faint_text_color());
      if (!row.clicked) continue;
      if (recent) {
        c.open_conversation_requested = (*list)[i].path;
      } else {
        s.input_text = suggestions[i].text;
        s.focus_input = true;
        // During a running turn the suggestion is only put into the input box, where it waits for
        // the user to send it.
        if (!s.turn_running) s.send_input_box(folder, false);
      }
    }
  }
  // Key hints.
  struct Hint {
    const char* cap;
    const char* label;
    const char* tooltip;
  };
  // The click handling at the end of the loop goes by position, so reordering these entries means
  // changing the tests on i as well.
  static constexpr Hint kHints[] = {
      {"/model", "pick a different model", "Choose the model for this conversation"},
      {"/plan", "research and plan before making changes", "Ask the agent to research and plan a task"},
      {"/prompts", "browse your saved prompts", "Browse your saved prompts"},
      {"esc", "return to the terminal", "Return to the terminal"},
  };
  float hy = box.max.y + 22.7f;
  for (std::size_t i = 0; i < std::size(kHints); ++i, hy += 21.3f) {
    const float k = draw_key_cap(p, kHints[i].cap, x0, hy, 11.0f, 13.0f, 7.0f);
    const float lw = ui::text_width(kHints[i].label, f11);
    fitted_left(p, k + 4.5f, hy, kHints[i].label, f11, secondary_text_color(), xr);
    const ui::Rect r{{x0 - 4, hy - 12}, {k + 4.5f + lw + 4, hy + 12}};
    ImGui::SetCursorScreenPos(ImVec2(r.min.x, r.min.y));
    // These numbers repeat those of the box's rows, but the ids do not clash because the button
    // names differ.
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = ImGui::InvisibleButton("agent_landing_hint", ImVec2(r.width(), r.height()));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    if (hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      show_text_tooltip(r, kHints[i].tooltip);
    }
    if (!clicked) continue;
    if (i == 0) open_model_menu(s);
    else if (i == 1) set_input_text(s, prompt_box_id(s), plan_task_text(s.input_text));
    else if (i == 2) c.pending_slash_command = "/prompts";
    else s.leave_requested = true;
  }
}

}  // namespace drav::agent
