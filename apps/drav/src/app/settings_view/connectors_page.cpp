// The Connectors page: header, job results, freshness, search, the Available list with its
// states, and the own servers.
#include "app/settings_view/connectors_page.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fmt/format.h>

#include "agent/mcp/key_store.h"
#include "agent/mcp/server_list.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "agent/ui/connector_cards/connector_marks.h"
#include "agent/ui/helpers/text_fit.h"
#include "app/chrome/external_open.h"
#include "app/settings_view/widgets.h"
#include "app/window/x11_wait.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"
#include "settings/session.h"
#include "settings/settings_store.h"

namespace drav::app {

namespace cn = connectors;
namespace C = settings_colour;
using ui::rgb;

namespace {

ui::Rgba cp_warning_text() { return ui::themed(rgb(173, 33, 102), rgb(244, 114, 182)); }
ui::Rgba cp_success_text() { return ui::themed(rgb(15, 110, 42), rgb(180, 250, 114)); }
ui::Rgba cp_success_fill() { return ui::themed(rgb(227, 245, 214), rgb(20, 42, 18)); }
ui::Rgba cp_neutral_fill() { return ui::themed(rgb(228, 229, 232), rgb(42, 42, 42)); }
ui::Rgba cp_neutral_outline() { return ui::themed(rgb(201, 203, 208), rgb(42, 42, 42)); }

// Shown when a refresh worker goes away without sending a result, as opposed to a refresh that
// reports its own error message.
constexpr std::string_view kRefreshStopped = "The connector list could not be refreshed \u2014 try again.";

// A plain, case-sensitive search: callers lower-case both sides first. An empty needle is found in
// every text.
bool cp_contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// True for a card with its disclosure open, a connect job running or its key form showing. Such a
// card is kept through the search filter and drawn even when out of view, so its panel and its
// cancel button don't vanish.
bool is_active_id(std::string_view id, const ConnectorsPageState& page) {
  return (page.disclosure_for && *page.disclosure_for == id) || (page.connect_job && page.connect_job->id == id) ||
         (page.key_form && page.key_form->id == id);
}

// A 1-point outlined frame with radius 6 and margins 14 × 10 around `body`, 6 points after.
template <class F>
void cp_card_frame(F&& body) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The height is known only after the body has been laid out, so the content goes into a group
  // first and the frame is drawn around the measured result. The frame has no fill, as it is
  // painted over the content.
  ImGui::BeginGroup();
  settings_gap(10);
  ImGui::Indent(14);
  ImGui::PushItemWidth(width - 28);
  // The body gets the width without the two 14 point margins: a 500 point column leaves 472.
  body(width - 28);
  ImGui::PopItemWidth();
  ImGui::Unindent(14);
  settings_gap(10);
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y;
  settings_paint([&](ui::Painter& p) {
    p.rect({{start.x, start.y}, {start.x + width, bottom}}, 6, ui::kNoFill, {1, C::control_border()});
  });
  settings_gap(6);
}

struct CpStateFace {
  std::string text;
  ui::Rgba fill, text_colour, outline;
};

ui::Rgba cp_mix_colour(ui::Rgba a, ui::Rgba b, float t) {
  // Clamping keeps the blend between the two colours. Mixing 42 towards 244 at 0.1 gives 62.2,
  // rounded to 62. The result is built from red, green and blue alone, so the alpha of the inputs
  // is not carried over.
  t = std::clamp(t, 0.0f, 1.0f);
  const auto ch = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::min(255.0f, std::round(float(x) + (float(y) - float(x)) * t)));
  };
  return rgb(ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b));
}

bool cp_state_button(std::string_view id, const CpStateFace& face, const CpStateFace& hover, float min_width) {
  const ui::FontId font = ui::medium_font(12.5f);
  // Sized for the wider of the two texts, so the button keeps its width when the pointer changes
  // its label, for example from the connected text to "Disconnect".
  const float w = state_button_width(ui::text_width(face.text, font), ui::text_width(hover.text, font), min_width);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(std::string(id).c_str(), ImVec2(w, 28));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const CpStateFace& f = hovered ? hover : face;
  settings_paint([&](ui::Painter& p) {
    const ui::Rect r{{at.x, at.y}, {at.x + w, at.y + 28}};
    p.rect(r, 6, f.fill, {1, f.outline});
    p.text(r.center(), f.text, font, f.text_colour);
  });
  return clicked;
}

bool small_button(const char* text) {
  ui::FontScope f(ui::proportional_font(11.5f));
  return ImGui::Button(text);
}

// A one-line label of the state area, placed by the row.
void cp_placed_label(ui::RightToLeftRow& row, std::string_view text, ui::Rgba colour, float size, float& bottom) {
  const ui::FontId font = ui::proportional_font(size);
  ui::FontScope f(font);
  const ui::Rect r = row.place({ui::text_width(text, font), ImGui::GetTextLineHeight()});
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  // bottom gathers the lowest edge of all that is placed in the row; connector_card uses it to
  // continue below the tallest piece.
  bottom = std::max(bottom, r.max.y);
}

// Laid out from the row's right edge leftwards: the card's button first, then the note.
std::optional<ConnectorAction> connector_state_area(const cn::ConnectorListItem& item, bool connecting, bool key_open,
                                                    bool disclosure_open, ui::RightToLeftRow& row, float& bottom) {
  const cn::ConnectorEntry& e = item.entry;
  // Tested before readiness and sign-in state, so a card with a job or key form under way keeps
  // its way out even if its catalogue entry changes meanwhile.
  if (connecting || key_open) {
    ui::FontScope f(ui::proportional_font(11.5f));
    // The row places things from the right and needs the size before the button exists, so it is
    // worked out from the text and the current style under the same font.
    const ImVec2 size(ImGui::CalcTextSize("Not now").x + ImGui::GetStyle().FramePadding.x * 2, ImGui::GetFrameHeight());
    const ui::Rect r = row.place({size.x, size.y});
    bottom = std::max(bottom, r.max.y);
    if (ImGui::Button("Not now", size)) return busy_card_cancel(key_open);
    return std::nullopt;
  }
  if (!connector_ready(e)) {
    cp_placed_label(row, "This connector is not ready yet.", C::muted_text(), 11.5f, bottom);
    return std::nullopt;
  }
  // The consent panel below the card brings its own two buttons, so the header row stays empty
  // while it is open.
  if (disclosure_open) return std::nullopt;
  std::optional<ConnectorAction> out;
  const ui::Rgba title = C::primary_text();
  // The text is empty on purpose: each case below copies this face and fills in its own hover
  // label.
  const CpStateFace neutral_hover_base{"", cp_mix_colour(cp_neutral_fill(), title, 0.1f), title, cp_neutral_outline()};
  const std::string id = "connector_state_" + e.id;
  const ui::FontId font = ui::medium_font(12.5f);
  auto place_button = [&](const CpStateFace& face, const CpStateFace& hover, float min_width) {
    // Must be the same calculation as in cp_state_button. If the two differed, the space reserved
    // in the row and the drawn button would no longer match.
    const float w = state_button_width(ui::text_width(face.text, font), ui::text_width(hover.text, font), min_width);
    bottom = std::max(bottom, row.place({w, 28}).max.y);
    return cp_state_button(id, face, hover, min_width);
  };
  switch (item.sign_in) {
    case cn::ConnectorSignIn::signed_in: {
      CpStateFace hover = neutral_hover_base;
      hover.text = "Disconnect";
      if (place_button({"\u2713 Connected", cp_success_fill(), cp_success_text(), cp_success_text()}, hover, 112))
        out = connector_action::Disconnect{e.id};
      break;
    }
    case cn::ConnectorSignIn::none:
    case cn::ConnectorSignIn::needs_reconnect: {
      // Both states lead to the same action; they differ in the label and in the warning, which is
      // placed after the button and therefore lands to its left.
      const bool again = item.sign_in == cn::ConnectorSignIn::needs_reconnect;
      CpStateFace face{again ? "Reconnect" : "Connect", cp_neutral_fill(), title, cp_neutral_outline()};
      CpStateFace hover = neutral_hover_base;
      hover.text = face.text;
      if (place_button(face, hover, 96)) out = connect_or_disclose(e);
      if (again) cp_placed_label(row, "\u26a0 Needs reconnect", cp_warning_text(), 12, bottom);
      break;
    }
  }
  return out;
}

void card_divider() {
  settings_gap(10);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(w, 1));
  // Half a point down puts the line in the middle of the one point reserved for it.
  settings_paint([&](ui::Painter& p) { p.line({at.x, at.y + 0.5f}, {at.x + w, at.y + 0.5f}, {1, C::control_border()}); });
  settings_gap(10);
}

void bold_title(const std::string& text) {
  ui::FontScope f(ui::bold_font(13));
  ImGui::PushStyleColor(ImGuiCol_Text, C::primary_text().packed());
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

std::optional<ConnectorAction> consent_panel(const cn::ConnectorEntry& e) {
  std::optional<ConnectorAction> out;
  card_divider();
  bold_title(fmt::format("Connect {}?", e.name));
  settings_gap(4);
  settings_wrapped_text(e.disclosure, C::muted_text());
  settings_gap(4);
  // The promise depends on the kind of sign-in: with auth "none" there is nothing to store, so the
  // text must not speak of a kept sign-in.
  settings_wrapped_text(e.auth == "none"
               ? fmt::format("{} needs no key or sign-in \u2014 nothing of yours is stored. You can disconnect any time.",
                             e.name)
               : fmt::format("Drav keeps your {} sign-in only on this computer. You can disconnect any time.", e.name),
           C::muted_text());
  settings_gap(10);
  if (settings_button(fmt::format("Connect {}", e.name), true, 150, 30).clicked)
    out = connector_action::AcceptAndConnect{e.id};
  ImGui::SameLine();
  if (small_button("Not now")) out = connector_action::CancelDisclosure{e.id};
  return out;
}

// The field edits form.key in place, so the action for saving carries no key:
// carry_out_connector_action reads it from page.key_form. Form errors set there are shown here on
// the next frame.
std::optional<ConnectorAction> key_form_panel(KeyForm& form) {
  std::optional<ConnectorAction> out;
  card_divider();
  bold_title(fmt::format("Paste your {} API key", form.name));
  settings_gap(4);
  settings_wrapped_text("Drav stores the key only on this computer and sends it to that connector when a tool runs.", C::muted_text());
  settings_gap(8);
  settings_wrapped_text("API key", C::muted_text(), 11);
  {
    ui::FontScope f(ui::proportional_font(11.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, C::primary_text().packed());
    (void)ui::text_field("connector_api_key", form.key, {}, false,
                         std::max(ImGui::GetContentRegionAvail().x - 8, 160.0f), 0, ImGuiInputTextFlags_Password);
    ImGui::PopStyleColor();
  }
  if (form.error) settings_gap(4), settings_wrapped_text(*form.error, cp_warning_text());
  settings_gap(10);
  if (settings_button("Save and connect", true, 140, 30).clicked) out = connector_action::SaveKeyAndConnect{};
  ImGui::SameLine();
  if (small_button("Not now")) out = connector_action::CancelKeyForm{};
  return out;
}

// "  ·  " between the parts of a card's detail row.
void detail_separator() {
  ImGui::SameLine();
  {
    ui::FontScope f(ui::proportional_font(12));
    ImGui::PushStyleColor(ImGuiCol_Text, C::muted_text().packed());
    ImGui::TextUnformatted("  \u00b7  ");
    ImGui::PopStyleColor();
  }
  ImGui::SameLine();
}

std::optional<ConnectorAction> connector_card(const cn::ConnectorListItem& item, bool recommended,
                                              ConnectorsPageState& page, float width) {
  const cn::ConnectorEntry& e = item.entry;
  ImGui::PushID(e.id.c_str());
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // Leaves 30 points on the left for the connector mark, which is painted later, once the height
  // of the text column is known.
  ImGui::SetCursorScreenPos(ImVec2(top.x + 30, top.y));
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 2));
  {
    ui::FontScope f(ui::bold_font(13));
    ImGui::PushStyleColor(ImGuiCol_Text, C::primary_text().packed());
    ImGui::TextUnformatted(e.name.c_str());
    ImGui::PopStyleColor();
  }
  if (e.auth == "none") ImGui::SameLine(), settings_badge("No sign-in needed", true);
  if (!e.category.empty() && e.category != "Custom") ImGui::SameLine(), settings_badge(e.category, false);
  if (recommended) ImGui::SameLine(), settings_badge("Recommended by your team", true);
  ImGui::PopStyleVar();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 2));
  // Tracks whether something is already on the detail row, so a separator appears between parts
  // but not before the first one.
  bool any = false;
  if (!e.tagline.empty()) {
    ui::FontScope f(ui::proportional_font(12));
    ImGui::PushStyleColor(ImGuiCol_Text, C::muted_text().packed());
    ImGui::TextUnformatted(e.tagline.c_str());
    ImGui::PopStyleColor();
    any = true;
  }
  // A relay-supplied address reaches the system opener only when it is a web page.
  if (docs_url_openable(e.docs_url)) {
    if (any) detail_separator();
    if (settings_link("Docs", C::muted_text())) (void)open_external(e.docs_url);
    any = true;
  }
  if (team_write_access()) {
    if (any) detail_separator();
    if (settings_link(recommended ? "Stop recommending" : "Recommend to team", C::accent()))
      cn::recommended_connectors_section(e.id);
  }
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  // Has to follow EndGroup directly, since ImGui reports the rectangle of the last item; after
  // that it would belong to something else.
  const float text_bottom = ImGui::GetItemRectMax().y;
  settings_paint([&](ui::Painter& p) {
    cards::paint_connector_mark(p, e.id, C::primary_text(), top.x + 12, (top.y + text_bottom) * 0.5f, 18);
  });
  // The state area runs leftwards from the header row's right edge, on the text column's middle.
  const bool disclosure_open = page.disclosure_for && *page.disclosure_for == e.id;
  const bool connecting = page.connect_job && page.connect_job->id == e.id;
  const bool key_open = page.key_form && page.key_form->id == e.id;
  // The middle of the row is kept at least 14 points below the top, half of the 28 point button,
  // so a card with a single short line of text doesn't push the button above its own top edge.
  ui::RightToLeftRow row(top.x + width, std::max((top.y + text_bottom) * 0.5f, top.y + 14), 12);
  float bottom = text_bottom;
  std::optional<ConnectorAction> out = connector_state_area(item, connecting, key_open, disclosure_open, row, bottom);
  // Moves below whichever is lower, the text or the state area. The empty item after it is there
  // because ImGui grows its bounds by items, not by cursor moves alone.
  ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
  ImGui::Dummy(ImVec2(0, 0));
  settings_gap(0);
  // Only the browser sign-in has the user doing something elsewhere; the other kinds of job need
  // no hint.
  if (connecting && e.auth == "oauth") {
    settings_gap(6);
    settings_wrapped_text(fmt::format("Finish signing in to {} in your browser\u2026 (waiting up to 5 minutes)", e.name), C::accent());
  }
  if (disclosure_open)
    if (auto a = consent_panel(e)) out = std::move(a);
  // key_open implies that page.key_form is set, so the dereference holds. An action from a panel
  // replaces one from the header row, and the card hands back one action at most.
  if (key_open)
    if (auto a = key_form_panel(*page.key_form)) out = std::move(a);
  ImGui::PopID();
  return out;
}

void available_section(ConnectorsPageState& page, const cn::ConnectorCatalogue& cat, std::string_view query,
                       std::optional<ConnectorAction>& action) {
  const cn::RecommendedConnectors recommended = cn::read_recommended_connectors();
  // The sign-in state is read again only when the session counter has moved, so the token is not
  // looked up on every frame.
  if (const std::uint64_t now = settings::session_changes(); page.session_seen != now)
    page.session_seen = now, page.signed_in = settings::relay_token().has_value();
  const AvailableList list = available_list(page.signed_in, page, cat, query, recommended);
  switch (list.state) {
    case AvailableState::signed_out: settings_wrapped_text(kSignInToUseConnectors, C::muted_text()); return;
    case AvailableState::refresh_failed:
      settings_wrapped_text(*page.registry_error, cp_warning_text());
      {
        ui::FontScope f(ui::proportional_font(11.5f));
        // Clearing the error makes the section leave the failed state at once, and starting the
        // refresh also lifts the pause that followed the failure.
        if (ImGui::Button("Retry")) page.registry_error.reset(), start_registry_refresh(page);
      }
      return;
    case AvailableState::loading: settings_wrapped_text("Loading connectors\u2026", C::muted_text()); return;
    case AvailableState::empty:
      settings_wrapped_text("No connectors yet. Drav Connect is where partner tools show up when they are ready.", C::muted_text());
      return;
    case AvailableState::no_match: settings_wrapped_text(connectors_no_match_text(page.search), C::muted_text()); return;
    case AvailableState::list: break;
  }
  if (list.recommended_line) {
    settings_wrapped_text("Your team recommends these. Connect them with your own account; your team never sees your sign-in.",
          C::muted_text());
    settings_gap(8);
  }
  // Cards are of many heights: one out of view stands in as the height it last drew at, so a
  // long catalogue costs what the window shows, scrolled anywhere.
  auto& cache = page.card_heights;
  const float width = ImGui::GetContentRegionAvail().x;
  // Heights depend on the catalogue and on how the text wraps at this width, so a change in either
  // throws them all away. Zero then means not measured yet.
  if (cache.list != cat.get() || cache.width != width) {
    cache.list = cat.get(), cache.width = width;
    cache.by_item.assign(cat->size(), 0.0f);
  }
  const float gap = ImGui::GetStyle().ItemSpacing.y;
  for (std::size_t i : list.order) {
    const cn::ConnectorListItem& item = (*cat)[i];
    float& height = cache.by_item[i];
    // The first test rejects unmeasured cards, whose height is 0, and keeps the size passed to
    // Dummy positive. A card with an open panel or running job is drawn wherever it is.
    if (height > gap && !is_active_id(item.entry.id, page) && !ImGui::IsRectVisible(ImVec2(width, height))) {
      // The stored height includes the item spacing that ImGui adds after Dummy, so it is taken
      // off here. With a spacing of 4 and a stored height of 84, a dummy of 80 moves the cursor by
      // 84.
      ImGui::Dummy(ImVec2(width, height - gap));
      continue;
    }
    const float top = ImGui::GetCursorScreenPos().y;
    const bool rec = std::find(recommended.begin(), recommended.end(), item.entry.id) != recommended.end();
    cp_card_frame([&](float w) {
      if (auto a = connector_card(item, rec, page, w)) action = std::move(a);
    });
    // Measured again on each drawing, so a card that grows when a panel opens or a warning appears
    // corrects its own entry.
    height = ImGui::GetCursorScreenPos().y - top;
  }
}

std::optional<ConnectorAction> own_server_card(const agent::mcp::McpServerEntry& server, bool busy, float width) {
  std::optional<ConnectorAction> out;
  ImGui::PushID(server.name.c_str());
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // "Remove" keeps to the card's right end; the name and command are cut short of it, and a
  // card too narrow for both leaves the button out.
  constexpr float kTextLeft = 30, kRemoveRoom = 90;
  // The button needs 90 points and the text at least 40 after its 30 point indent, so the limit is
  // a width of 160. At 160 the text gets 160 - 90 - 8 - 30 = 32 points; at 150 the button goes and
  // the text gets 120.
  const bool remove_fits = width - kRemoveRoom >= kTextLeft + 40;
  const float text_width = std::max(1.0f, (remove_fits ? width - kRemoveRoom - 8 : width) - kTextLeft);
  ImGui::SetCursorScreenPos(ImVec2(top.x + kTextLeft, top.y));
  ImGui::BeginGroup();
  bold_title(agent::truncate_to_width(server.name, ui::bold_font(13), text_width));
  {
    const ui::FontId mono = ui::monospace_font(11.5f);
    const std::string command = agent::truncate_to_width(server.command, mono, text_width);
    ui::FontScope f(mono);
    ImGui::PushStyleColor(ImGuiCol_Text, C::muted_text().packed());
    ImGui::TextUnformatted(command.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::EndGroup();
  float bottom = ImGui::GetItemRectMax().y;
  if (remove_fits) {
    ImGui::SetCursorScreenPos(ImVec2(top.x + width - kRemoveRoom, top.y));
    // While a server job runs the button is disabled and its click is ignored as well, since a
    // second change would be refused anyway.
    if (hover_text_button("own_server_remove", "Remove", false, !busy).clicked && !busy)
      out = connector_action::RemoveCustomServer{server.name};
    bottom = std::max(bottom, ImGui::GetItemRectMax().y);
  }
  ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
  settings_gap(0);
  ImGui::PopID();
  return out;
}

void own_servers_section(ConnectorsPageState& page, std::string_view query, std::optional<ConnectorAction>& action) {
  if (const auto* servers = own_server_list(page)) {
    // The pointer returned by own_server_list comes from page.own_servers, so a non-null result
    // means this dereference holds.
    if (page.own_servers->notice) settings_wrapped_text(*page.own_servers->notice, cp_warning_text());
    // Holds positions in the server list, not copies. It is rebuilt on each frame, and living in
    // the page lets it reuse its memory.
    std::vector<std::size_t>& shown = page.own_rows;
    shown.clear();
    for (std::size_t i = 0; i < servers->size(); ++i) {
      const agent::mcp::McpServerEntry& s = (*servers)[i];
      if (!query.empty() && !cp_contains(core::to_lower(s.name), query) && !cp_contains(core::to_lower(s.command), query))
        continue;
      shown.push_back(i);
    }
    // The cards are of one height: only those in view, and those a key press moves to, are
    // drawn, so thousands of servers cost what the window shows.
    ImGuiListClipper clip;
    // No row height is passed, so the clipper measures the first row and applies that to the rest.
    // This works only while every card has the same height; text that wraps would break it.
    clip.Begin(int(shown.size()));
    while (clip.Step())
      for (int row = clip.DisplayStart; row < clip.DisplayEnd; ++row)
        cp_card_frame([&](float w) {
          if (auto a = own_server_card((*servers)[shown[std::size_t(row)]], page.server_job.has_value(), w))
            action = std::move(a);
        });
    clip.End();
  }
  namespace A = connector_action;
  // The form is offered even before the server list has been read. A form action replaces one from
  // the cards above, as they share one slot.
  if (auto a = custom_server_section(page.server_form, page.server_job.has_value())) {
    switch (*a) {
      case CustomServerFormAction::open: action = A::OpenCustomServerForm{}; break;
      case CustomServerFormAction::close: action = A::CloseCustomServerForm{}; break;
      case CustomServerFormAction::add: action = A::AddCustomServer{}; break;
    }
  }
}

}  // namespace

// Called on each frame: it first takes a finished load, then starts a new one if the list is
// stale. Null means no list has arrived yet. The pointer is good while page.own_servers holds that
// list, so don't keep it across frames.
const std::vector<agent::mcp::McpServerEntry>* own_server_list(ConnectorsPageState& page) {
  if (page.servers_load) {
    auto got = page.servers_load->try_recv();
    // An answer replaces the list and frees the slot. If the worker ended without one, the slot is
    // freed too and the old list stays on show.
    if (got) page.own_servers = std::move(*got), page.servers_load.reset();
    else if (got.error() != core::TryRecvError::Empty) page.servers_load.reset();
  }
  if (!page.servers_load && page.servers_stale) {
    // mcp.json is read on a worker: the GUI thread shows the last list meanwhile.
    page.servers_stale = false;
    auto [tx, rx] = core::make_channel<std::shared_ptr<const agent::mcp::McpConfig>>(std::nullopt);
    page.servers_load = std::move(rx);
    // The list comes back while the window may sleep: its arrival wakes it, so an added or
    // removed server shows at once rather than at the next input.
    if (!core::spawn_named("mcp-server-list", [tx = std::move(tx)]() mutable {
          (void)tx.send(agent::mcp::load_mcp_servers());
          wake_window();
        }))
      page.servers_load.reset();
  }
  return page.own_servers ? &page.own_servers->servers : nullptr;
}

// Trimmed and lower-cased once for the whole page, because the matching below compares exact
// characters: " Mail " becomes "mail".
std::string connector_query(std::string_view search) { return core::to_lower(core::trim(search)); }

// Matches the query in the name, tagline, category or id. A card in use stays listed whatever is
// typed, otherwise a search could hide a running sign-in and its cancel button.
bool connector_item_shown(const cn::ConnectorListItem& item, std::string_view query, const ConnectorsPageState& page) {
  const cn::ConnectorEntry& e = item.entry;
  if (is_active_id(e.id, page) || query.empty()) return true;
  for (const std::string* field : {&e.name, &e.tagline, &e.category, &e.id})
    if (cp_contains(core::to_lower(*field), query)) return true;
  return false;
}

// Decides what the section shows without drawing anything. The order of the tests matters: being
// signed out comes before a refresh error, and an error comes before the list, even when an older
// catalogue is loaded.
AvailableList available_list(bool signed_in, const ConnectorsPageState& page, const cn::ConnectorCatalogue& cat,
                             std::string_view query, const cn::RecommendedConnectors& recommended) {
  AvailableList out;
  // A refresh that failed for lack of a sign-in is recognised by its message text, so that message
  // and this constant must stay the same. The user then sees the sign-in prompt in place of a
  // Retry button.
  if (!signed_in || (page.registry_error && *page.registry_error == kSignInToUseConnectors)) {
    out.state = AvailableState::signed_out;
    return out;
  }
  if (page.registry_error) return out.state = AvailableState::refresh_failed, out;
  if (!cat) return out.state = AvailableState::loading, out;
  if (cat->empty()) return out.state = AvailableState::empty, out;
  const auto is_recommended = [&](const std::string& id) {
    return std::find(recommended.begin(), recommended.end(), id) != recommended.end();
  };
  // Recommended items go straight to the result and the others wait here, which keeps catalogue
  // order within both groups. For four items with only the third recommended, the order is 2, 0,
  // 1, 3.
  std::vector<std::size_t> rest;
  for (std::size_t i = 0; i < cat->size(); ++i) {
    const cn::ConnectorListItem& item = (*cat)[i];
    if (!connector_item_shown(item, query, page)) continue;
    (is_recommended(item.entry.id) ? out.order : rest).push_back(i);
  }
  // Must be read before the other items are appended; afterwards a non-empty order would no longer
  // mean that a recommended item is shown.
  out.recommended_line = !out.order.empty();
  out.order.insert(out.order.end(), rest.begin(), rest.end());
  out.state = out.order.empty() ? AvailableState::no_match : AvailableState::list;
  return out;
}

std::string connectors_no_match_text(std::string_view search) {
  return fmt::format("Nothing matches \u201c{}\u201d. Clear the search to see every connector.", core::trim(search));
}

bool registry_refresh_due(const ConnectorsPageState& page,
                          std::optional<std::chrono::steady_clock::time_point> last_success,
                          std::chrono::steady_clock::time_point now) {
  // One refresh at a time. After a failure the pause holds off new ones, as otherwise a failing
  // refresh would start again on frame after frame.
  if (page.refresh || page.refresh_paused) return false;
  if (!page.refreshed_once) return true;
  if (!last_success) return true;
  // Whole seconds are compared, so 3599.9 counts as 3599 and is not due yet; from 3600, one hour,
  // it is.
  return std::chrono::duration_cast<std::chrono::seconds>(now - *last_success).count() >= 3600;
}

bool team_write_access() {
  // With no team snapshot the answer is false, so the recommend link stays hidden until write
  // access is known.
  const auto snapshot = relay::team_shared_items();
  return snapshot && snapshot->mirror.access == relay::TeamAccess::Write;
}

// A connector can't be offered without a disclosure text and a version above zero, since consent
// is recorded against that version. Sign-in through "oauth" also needs a client id, and an unknown
// auth kind counts as not ready.
bool connector_ready(const cn::ConnectorEntry& e) {
  if (core::trim(e.disclosure).empty() || e.disclosure_version == 0) return false;
  if (e.auth == "none" || e.auth == "bearer") return true;
  return e.auth == "oauth" && !core::trim(e.oauth.client_id).empty();
}

bool docs_url_openable(std::string_view url) {
  // The scheme is compared without regard to case, and the slashes are part of the test, so a file
  // path, plain http or another scheme is turned down here.
  if (url.size() < 8 || core::ascii_lower(url.substr(0, 8)) != "https://") return false;
  std::string_view rest = url.substr(8);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Drops a user name and password in front of the host, up to the last at sign. If nothing
  // follows it, the host is empty and the address is refused.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    // A bracketed IPv6 host contains colons itself, so it ends at the closing bracket and not at
    // the first colon. Without a closing bracket the host becomes empty and the address is
    // refused.
    host = host.substr(0, host.find(']') == std::string_view::npos ? 0 : host.find(']') + 1);
  } else {
    // Cuts off the port. An authority that is just a colon and a port leaves an empty host, which
    // is refused.
    host = host.substr(0, host.find(':'));
  }
  return !host.empty();
}

bool connector_consent_covers(const cn::ConnectorEntry& entry, std::uint32_t accepted) {
  // A raised disclosure version asks again: version 3 is not covered by an accepted 2. The minimum
  // of 1 keeps 0, which stands for never accepted, from covering an entry whose version is 0.
  return accepted >= std::max<std::uint32_t>(entry.disclosure_version, 1);
}

float state_button_width(float face_text, float hover_text, float min_width) {
  // Adds 28 points around the wider text, then applies the minimum: texts of 60 and 75 with a
  // minimum of 96 give 103, while 40 and 50 give 96.
  return std::max(std::max(face_text, hover_text) + 28.0f, min_width);
}

void start_registry_refresh(ConnectorsPageState& page) {
  auto [tx, rx] = core::make_channel<cn::RegistryRefreshResult>(std::nullopt);
  // Replaces the receiver of an earlier refresh, whose result would then be lost; connectors_page
  // therefore calls this only when none is running. The worker gets an empty callback, as the page
  // finds the result by polling.
  page.refresh = std::move(rx);
  page.refresh_paused = false;
  cn::start_connector_job("registry-refresh", [tx = std::move(tx)]() mutable {
    cn::registry_refresh_job(std::move(tx), [] {});
  });
}

// True means that a refresh ended in this call, whether well or badly. False means there is none
// or it is still running.
bool take_registry_refresh(ConnectorsPageState& page) {
  if (!page.refresh) return false;
  auto got = page.refresh->try_recv();
  if (!got && got.error() == core::TryRecvError::Empty) return false;
  page.refresh.reset();
  // The worker is gone without a result, so there is no message of its own to show. Both kinds of
  // failure pause further refreshes until Retry is pressed or the page is shown anew.
  if (!got) {
    page.registry_error = std::string(kRefreshStopped);
    page.refresh_paused = true;
  } else if (!*got) {
    page.registry_error = got->error().message;
    page.refresh_paused = true;
  } else {
    page.registry_error.reset();
    // Replaced only when this refresh dropped something, so an earlier notice about a removed
    // connector is not wiped by the next refresh that changes nothing.
    if (!(*got)->evicted.empty()) page.evicted = (*got)->evicted;
  }
  return true;
}

void connectors_page(ConnectorsPageState& page) {
  // Shown anew (after another page or a reopened window): a paused refresh may run again.
  const int frame = ImGui::GetFrameCount();
  // On consecutive frames the number grows by one, so a larger step means the page was not drawn
  // in between: 100 then 101 is the same visit, 100 then 140 is a new one.
  if (frame > page.last_drawn_frame + 1) page.refresh_paused = false;
  page.last_drawn_frame = frame;

  settings_page_header("Connectors",
                       "Connect partner tools to Drav with your own account and your own API keys. Sign-ins and keys "
                       "stay on this computer.");
  // Results are taken in before the catalogue is read and the cards are drawn, so what has
  // finished shows in this same frame.
  take_registry_refresh(page);
  const bool jobs_waiting = take_connector_jobs(page);
  // This one handle serves the whole frame. The order built by available_list holds positions in
  // it, which would not fit a catalogue fetched anew halfway through.
  cn::ConnectorCatalogue cat = cn::connector_catalogue();
  if (!page.refresh) {
    if (!cat) (void)cn::load_connector_catalogue_job([] {});
    if (registry_refresh_due(page, cn::last_registry_refresh(), std::chrono::steady_clock::now())) {
      // Set before the start, so the first visit refreshes once even if the catalogue is recent;
      // after that the hourly rule decides.
      page.refreshed_once = true;
      start_registry_refresh(page);
    }
  }
  // The connector jobs are given empty callbacks and don't wake the window, so while something is
  // pending the page asks for a new frame about every 16 ms and polls.
  if (page.refresh || !cat || jobs_waiting || page.servers_load || cn::connector_catalogue_loading()) ui::request_repaint_after(std::chrono::milliseconds(16));

  (void)focus_text_field("connectors_search", page.search, "Search connectors", true, false,
                         ImGui::GetContentRegionAvail().x);
  settings_gap(6);
  const std::string query = connector_query(page.search);
  // The counter tells whether another key file was set aside since the last look, so the note is
  // built again on a change and not on each frame.
  if (const std::uint64_t asides = agent::mcp::key_files_set_aside(); asides != page.key_asides_seen) {
    page.key_asides_seen = asides;
    if (auto kept = agent::mcp::key_file_kept_as()) page.key_file_aside_note = agent::mcp::key_file_unreadable_text(*kept);
    else page.key_file_aside_note.reset();
  }
  if (page.key_file_aside_note) settings_gap(8), settings_wrapped_text(*page.key_file_aside_note, cp_warning_text());
  for (const std::string& name : page.evicted) {
    settings_gap(8);
    settings_wrapped_text(fmt::format("{} is no longer offered. Its tools are off; your sign-in was removed from this computer.", name),
          cp_warning_text());
  }
  if (page.status) settings_gap(8), settings_wrapped_text(*page.status, C::accent());
  settings_card("Available");
  std::optional<ConnectorAction> action;
  available_section(page, cat, query, action);
  settings_card("Your own servers");
  own_servers_section(page, query, action);
  // Carried out after all drawing, because an action can reset the key form or server form that
  // the sections above were still reading.
  if (action) carry_out_connector_action(page, std::move(*action));
}

// The key form takes precedence: closing it involves no worker, while a running sign-in can only
// be asked to stop.
ConnectorAction busy_card_cancel(bool key_form_open) {
  if (key_form_open) return connector_action::CancelKeyForm{};
  return connector_action::CancelSignIn{};
}

ConnectorAction connect_or_disclose(const cn::ConnectorEntry& entry) {
  const settings::SettingsSnapshot s = settings::settings_snapshot();
  const auto it = s->connector_consent.find(entry.id);
  // No consent on record reads as 0, which connector_consent_covers refuses, so a first connection
  // goes through the disclosure panel.
  const std::uint32_t accepted = it == s->connector_consent.end() ? 0 : it->second;
  if (connector_consent_covers(entry, accepted)) return connector_action::Connect{entry.id};
  return connector_action::ShowDisclosure{entry.id};
}

namespace {

// Returns a copy, so the entry remains usable after the catalogue has been replaced. Nullopt
// covers both an unknown id and a catalogue that is not loaded yet.
std::optional<cn::ConnectorEntry> catalogue_entry(std::string_view id) {
  const cn::ConnectorCatalogue cat = cn::connector_catalogue();
  if (!cat) return std::nullopt;
  for (const cn::ConnectorListItem& it : *cat)
    if (it.entry.id == id) return it.entry;
  return std::nullopt;
}

std::string not_connected_text(std::string_view name) {
  return fmt::format("{} was not connected. Nothing changed.", name);
}

template <class Body>
ConnectJob begin_connect_job(ConnectorsPageState& page, const cn::ConnectorEntry& e, Body body) {
  auto [tx, rx] = core::make_channel<cn::ConnectJobMessage>(std::nullopt);
  ConnectJob job{std::move(rx), e.id, e.name};
  page.status.reset();
  // Page and worker share the cancel flag: the job keeps one handle for the cancel button and the
  // worker gets another. The sender moves into the body, so when the body ends without an answer,
  // the page sees a closed channel.
  cn::start_connector_job("connector-connect", [tx = std::move(tx), body = std::move(body), cancel = job.cancel]() mutable {
    body(std::move(tx), cancel);
  });
  return job;
}

}  // namespace

std::string connector_display_name(std::string_view id) {
  if (auto e = catalogue_entry(id)) return e->name;
  // Falls back to the id, so messages still name something when the connector has left the
  // catalogue.
  return std::string(id);
}

void start_connect(ConnectorsPageState& page, std::string_view id, bool record_consent) {
  // One connection at a time over all cards: a click on a second card is ignored while a job runs
  // or a key form is open.
  if (page.connect_job || page.key_form) return;
  const std::optional<cn::ConnectorEntry> e = catalogue_entry(id);
  if (!e) return;
  // Takes the disclosure version as it is now, so the consent that is recorded belongs to the text
  // in the catalogue at the time of the click. record_consent is true only when the user has just
  // accepted the panel.
  cn::ConnectInputs in{e->id, e->disclosure_version, record_consent};
  if (e->auth == "bearer") {
    page.status.reset();
    // A key is needed first, so no worker starts here. The form carries record_consent along until
    // SaveKeyAndConnect begins the job.
    page.key_form = KeyForm{e->id, e->name, "", std::nullopt, record_consent};
  } else if (e->auth == "none") {
    page.connect_job = begin_connect_job(page, *e, [in](core::Sender<cn::ConnectJobMessage> tx, auto) {
      cn::connect_without_credentials_job(in, std::move(tx), [] {});
    });
  } else {
    page.connect_job = begin_connect_job(page, *e, [in, entry = *e](core::Sender<cn::ConnectJobMessage> tx, auto cancel) {
      cn::oauth_sign_in_job(in, entry, std::move(cancel), std::move(tx), [] {});
    });
  }
}

void carry_out_connector_action(ConnectorsPageState& page, ConnectorAction action) {
  namespace A = connector_action;
  // Each branch handles one action type. A return inside it leaves only this visitor, which is how
  // a request that no longer fits the page's state is dropped.
  std::visit(
      [&]<class T>(T& a) {
        if constexpr (std::is_same_v<T, A::ShowDisclosure>) {
          page.status.reset();
          page.disclosure_for = a.id;
        } else if constexpr (std::is_same_v<T, A::Connect>) {
          // No consent is recorded on this path: connect_or_disclose chose it because the accepted
          // version already covers the entry.
          start_connect(page, a.id, false);
        } else if constexpr (std::is_same_v<T, A::AcceptAndConnect>) {
          page.disclosure_for.reset();
          start_connect(page, a.id, true);
        } else if constexpr (std::is_same_v<T, A::CancelDisclosure>) {
          page.disclosure_for.reset();
          page.status = not_connected_text(connector_display_name(a.id));
        } else if constexpr (std::is_same_v<T, A::Disconnect>) {
          // One disconnect at a time, since the page has a single receiver and a single name for
          // it.
          if (page.disconnect_job) return;
          std::string name = connector_display_name(a.id);
          auto [tx, rx] = core::make_channel<std::string>(std::nullopt);
          page.disconnect_job = std::move(rx);
          // Copied before the name moves into the worker; the page needs it for the message if
          // that worker ends without an answer.
          page.disconnect_name = name;
          page.status.reset();
          cn::start_connector_job("connector-disconnect",
                                  [tx = std::move(tx), id = a.id, name = std::move(name)]() mutable {
                                    cn::disconnect_connector_job(id, name, std::move(tx), [] {});
                                  });
        } else if constexpr (std::is_same_v<T, A::CancelSignIn>) {
          // Only raises the flag. The job stays in the page, and the card stays busy, until the
          // worker answers or ends and take_connector_jobs clears it.
          if (page.connect_job) page.connect_job->cancel->store(true, std::memory_order_release);
        } else if constexpr (std::is_same_v<T, A::CancelKeyForm>) {
          if (!page.key_form) return;
          // The name is taken out before the reset destroys the form, as the message needs it
          // afterwards.
          const std::string name = std::move(page.key_form->name);
          page.key_form.reset();
          if (!name.empty()) page.status = not_connected_text(name);
        } else if constexpr (std::is_same_v<T, A::SaveKeyAndConnect>) {
          if (!page.key_form) return;
          // Spaces and line ends picked up while copying are trimmed, so a field with nothing but
          // blanks counts as empty and the form stays open with an error.
          std::string key(core::trim(page.key_form->key));
          if (key.empty()) {
            page.key_form->error = "Paste the API key first.";
            return;
          }
          if (page.connect_job) return;
          const std::optional<cn::ConnectorEntry> e = catalogue_entry(page.key_form->id);
          // begin_connect_job needs just the id and the name, and both come from the form. That
          // way the job can start even if the connector has left the catalogue; the consent
          // version is then 1.
          cn::ConnectorEntry target;
          target.id = page.key_form->id;
          target.name = page.key_form->name;
          const cn::ConnectInputs in{target.id, e ? e->disclosure_version : 1u, page.key_form->record_consent};
          // The pasted key leaves no copy behind in the page.
          std::fill(page.key_form->key.begin(), page.key_form->key.end(), '\0');
          page.key_form.reset();
          page.connect_job = begin_connect_job(page, target, [in, key](core::Sender<cn::ConnectJobMessage> tx, auto) {
            cn::save_api_key_job(in, key, std::move(tx), [] {});
          });
          std::fill(key.begin(), key.end(), '\0');
        } else if constexpr (std::is_same_v<T, A::OpenCustomServerForm>) {
          page.status.reset();
          page.server_form = CustomServerForm{};
        } else if constexpr (std::is_same_v<T, A::CloseCustomServerForm>) {
          page.server_form.reset();
        } else if constexpr (std::is_same_v<T, A::AddCustomServer>) {
          if (page.server_job || !page.server_form) return;
          CustomServerForm& f = *page.server_form;
          // Checks the fields and splits them into the server's definition and its secrets. On
          // failure the message goes to the form, which stays open with what was typed.
          auto def = validate_custom_server(f.name, f.command, f.args, f.env);
          if (!def) {
            f.error = def.error().message;
            return;
          }
          // Compares names exactly, so two names that differ only in case count as different.
          if (const auto* servers = own_server_list(page))
            for (const agent::mcp::McpServerEntry& s : *servers)
              if (s.name == def->server.name) {
                f.error = "There is already a server with that name.";
                return;
              }
          // Clears the old error but leaves the form open: it closes when the job reports success,
          // so a failed add doesn't lose the input.
          f.error.reset();
          auto [tx, rx] = core::make_channel<cn::ServerJobMessage>(std::nullopt);
          page.server_job = std::move(rx);
          cn::start_connector_job("custom-server-add", [tx = std::move(tx), d = std::move(*def)]() mutable {
            cn::add_custom_server_job(std::move(d.server), std::move(d.secrets), std::move(tx), [] {});
          });
        } else if constexpr (std::is_same_v<T, A::RemoveCustomServer>) {
          // Adding and removing share one job slot, so neither can start while the other is still
          // changing the server list.
          if (page.server_job) return;
          auto [tx, rx] = core::make_channel<cn::ServerJobMessage>(std::nullopt);
          page.server_job = std::move(rx);
          cn::start_connector_job("custom-server-remove", [tx = std::move(tx), name = a.name]() mutable {
            cn::remove_custom_server_job(name, std::move(tx), [] {});
          });
        }
      },
      action);
}

// Takes whatever the three kinds of job have sent, without blocking. True means at least one is
// still running, which keeps connectors_page asking for frames.
bool take_connector_jobs(ConnectorsPageState& page) {
  bool waiting = false;
  // A connect job can send more than one message: a recorded consent, then the outcome. The loop
  // reads on, so both can be handled in one frame; it ends when the channel is empty or the job is
  // done.
  while (page.connect_job) {
    auto got = page.connect_job->receiver.try_recv();
    if (!got && got.error() == core::TryRecvError::Empty) {
      waiting = true;
      break;
    }
    // The worker ended without an outcome. The job is cleared here, or the card would stay busy
    // for good.
    if (!got) {
      page.status = not_connected_text(page.connect_job->name);
      page.connect_job.reset();
      break;
    }
    if (const auto* c = std::get_if<cn::ConsentRecorded>(&*got)) {
      // Onto the newest record, so a change made meanwhile elsewhere is kept.
      const std::string id = page.connect_job->id;
      const std::uint32_t version = c->version;
      settings::update_settings([&](settings::DravSettings& s) { s.connector_consent[id] = version; });
      continue;
    }
    if (std::holds_alternative<cn::Connected>(*got)) page.status = fmt::format("{} connected.", page.connect_job->name);
    else page.status = std::get<cn::ConnectFailed>(*got).text;
    // Cleared after its name has gone into the status. The catalogue is then loaded again so that
    // the card shows the new sign-in state, after a failure as well.
    page.connect_job.reset();
    (void)cn::load_connector_catalogue_job([] {});
  }
  if (page.disconnect_job) {
    auto got = page.disconnect_job->try_recv();
    if (!got && got.error() == core::TryRecvError::Empty) {
      waiting = true;
    } else {
      // When the worker ended without an answer it is unknown whether the sign-in was removed, so
      // the text says "may still be connected" and names the connector from the copy kept earlier.
      page.status = got ? *got : fmt::format("{} may still be connected \u2014 try again.", page.disconnect_name);
      page.disconnect_job.reset();
      (void)cn::load_connector_catalogue_job([] {});
    }
  }
  if (page.server_job) {
    auto got = page.server_job->try_recv();
    if (!got && got.error() == core::TryRecvError::Empty) {
      waiting = true;
    } else {
      page.server_job.reset();
      // Set for every outcome, not just success: a job that stopped without an answer may or may
      // not have changed the file, so the list is read again.
      page.servers_stale = true;
      if (got && std::holds_alternative<cn::ServerDone>(*got)) {
        page.status = std::get<cn::ServerDone>(*got).text;
        page.server_form.reset();
      } else {
        const std::string text = got ? std::get<cn::ServerFailed>(*got).text
                                     : "That server change stopped without an answer \u2014 check Your own servers.";
        // The error belongs next to the fields while the form is open; without a form, as after a
        // removal, it goes to the page's status line.
        if (page.server_form) page.server_form->error = text;
        else page.status = text;
      }
    }
  }
  return waiting;
}

}  // namespace drav::app
