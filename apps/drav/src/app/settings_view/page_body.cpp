// The selected page of the settings window: the laid-out preference pages, the About page,
// the pages other screens draw, and the commit at the end of a changed frame.
#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include "app/dialogs/about_text.h"
#include "app/dialogs/wordmark.h"
#include "app/settings_view/account_page.h"
#include "app/settings_view/ai_rows.h"
#include "app/settings_view/appearance_rows.h"
#include "app/settings_view/billing.h"
#include "app/settings_view/connectors_page.h"
#include "app/settings_view/knowledge_page.h"
#include "app/settings_view/library_page.h"
#include "app/settings_view/mcp_access.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/permission_rows.h"
#include "app/settings_view/pickers.h"
#include "app/settings_view/preference_rows.h"
#include "app/settings_view/profile.h"
#include "app/settings_view/referrals.h"
#include "app/settings_view/security.h"
#include "app/settings_view/team.h"
#include "app/settings_view/provider_keys.h"
#include "app/settings_view/shortcuts_page.h"
#include "app/settings_view/update_rows.h"
#include "app/settings_view/widgets.h"
#include "app/window/toasts.h"
#include "agent/relay_client/sync/convo_sync.h"
#include "startup/crash.h"
#include "drav/platform/arch.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/theme.h"
#include "drav/ui/widgets.h"
#include "version.h"

#ifndef DRAV_LEGAL_NOTICE
// The build can define its own notice; this is the fallback. It has to stay a string literal,
// because about_page passes it straight to the painter as text.
#define DRAV_LEGAL_NOTICE "\u00a9 2026 Drav. All rights reserved."
#endif

namespace drav::app {
namespace {

namespace C = settings_colour;

// Each row group runs in a scope of its own, 2 points apart.
template <class F>
void row_group(F&& draw) {
  // The group turns the rows into one layout item, so the 2-point spacer comes after the whole
  // set, on top of the style's own item spacing.
  ImGui::BeginGroup();
  draw();
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0, 2));
}

void section(std::string_view heading) { settings_section_heading(heading); }

// A page whose body another screen draws, until it lands: one muted line naming it.
void pending_page(SettingsPage page) {
  ui::FontScope f(ui::proportional_font(12));
  ImGui::PushStyleColor(ImGuiCol_Text, C::muted_text().packed());
  // The title is a string view, so its end is passed explicitly and the text need not be
  // null-terminated.
  ImGui::TextUnformatted(agent::settings_page_title(page).data(),
                         agent::settings_page_title(page).data() + agent::settings_page_title(page).size());
  ImGui::PopStyleColor();
}

void appearance_page(SettingsView& view, bool& changed) {
  settings_page_header("Appearance", "Theme, type size, and how blocks and panes are drawn.");
  // A reference, not a copy: the rows edit the window's working record in place and only raise
  // `changed`. Nothing is committed here; settings_page_body does that once the page has been
  // drawn.
  auto& s = view.settings;
  section("Theme");
  row_group([&] { theme_choice_row(s.theme, theme_description(s.theme, view.system_light), changed); });
  section("Window");
  row_group([&] { zoom_and_font_rows(s.zoom, s.font_size, changed); });
  section("Text cursor");
  row_group([&] { cursor_shape_rows(s.cursor_type, s.cursor_blink, changed); });
  section("Blocks");
  // Mind the argument order: `changed` comes first in this call and last in the neighbouring
  // groups.
  row_group([&] { block_divider_rows(changed, s.show_block_dividers, s.compact_block_header); });
  section("Panes");
  row_group([&] { dim_inactive_panes_row(s.dim_inactive_panes, changed); });
  section("Graphics");
  // This row gets neither the working copy nor `changed`, so it cannot ask for a commit through
  // its arguments.
  row_group([] { renderer_row(); });
}

void privacy_page(SettingsView& view, bool& changed, std::optional<SettingsAction>& action) {
  settings_page_header("Privacy",
                       "Drav is local-first: what stays on this machine, what syncs to your account, and what never "
                       "leaves.");
  section("On this machine");
  row_group([] { data_location_rows(crash_reports_enabled()); });
  section("Conversations");
  row_group([&] {
    sync_conversations_row(view.settings.sync_conversations, relay::convo_sync_disabled_by_env(), changed);
  });
  // The link stands outside the row groups, with its own 6-point gap. A click travels back through
  // `action` for the caller to carry out and does not touch the record.
  ImGui::Dummy(ImVec2(0, 6));
  privacy_policy_link(action);
}

void features_page(SettingsView& view, bool& changed, std::optional<SettingsAction>& action) {
  settings_page_header("Features", "Session limits, notifications, and which update channel you follow.");
  section("Session");
  row_group([&] {
    auto& s = view.settings;
    session_limits_rows(s.max_blocks, s.show_help_block, s.agent_first, changed);
  });
  section("Notifications");
  row_group([&] { toast_duration_row(view.settings.notif_toast_secs, changed); });
  section("Updates");
  row_group([&] {
    beta_updates_row(view.settings.beta_updates, view.update_status, view.channel_note, changed, action);
  });
}

void ai_page(SettingsView& view, bool& changed) {
  settings_page_header("AI", "How the agent reads your input, thinks out loud, listens, and which models it starts on.");
  auto& s = view.settings;
  section("Input");
  row_group([&] { input_hint_rows(changed, s.autodetect_shell_in_agent, s.show_input_hints, s.ai_ghost); });
  section("Thinking");
  row_group([&] { thoughts_auto_open_row(changed, s.thinking_auto_open); });
  section("Voice");
  row_group([&] {
    // The text reads the committed snapshot while the switch below edits the working copy. A flip
    // of the switch therefore changes the switch at once, but the sentence about voice being off
    // follows only after the commit, in a later frame.
    const std::string description =
        voice_description(cached_voice_allowance(), settings::settings_snapshot()->voice_enabled);
    voice_input_row(changed, description, s.voice_enabled);
  });
  section("Default models");
  row_group([&] { default_models_rows(changed, s.default_model_base, s.default_model_full_terminal); });
  section("Provider API keys");
  row_group([&] { provider_keys_section(view); });
}

void ssh_page(SettingsView& view, bool& changed) {
  settings_page_header("SSH", "Interactive SSH sessions, and the agent that can run inside one.");
  section("Remote agent");
  row_group([&] { ssh_melt_row(view.settings.ssh_melt, changed); });
}

void profiles_page(SettingsView& view, bool& changed) {
  settings_page_header(
      "Profiles",
      "Control what the agent may do without asking. 'Agent decides' pre-approves an action for the whole "
      "conversation; 'Always ask' shows an approval card each time (a command that only reads excepted, below). New "
      "conversations start with these defaults; the A+ toggle in a conversation overrides them (full autonomy).");
  section("Permissions");
  row_group([&] {
    auto& s = view.settings;
    // Both policies have the same type, so swapping them would still compile and make each picker
    // edit the other's setting.
    permissions_rows(s.perm_edits, s.perm_commands, s.ask_readonly_commands, changed);
  });
  mcp_access_section(view, changed);
}

void about_page(ui::Rect area) {
  ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 1));
  const float cx = area.center().x;
  // The logo's centre sits above the middle of the area, since the version line and the notice
  // hang 75 and 107 points below it. In an area 600 high it lies 300 - 24 - 35.5 = 240.5 below the
  // top, the version at 315.5 and the notice at 347.5.
  const float y0 = area.center().y - 0.04f * area.height() - 35.5f;
  (void)wordmark_texture({cx, y0}, 64);
  const bool beta = settings::settings_snapshot()->beta_updates;
  const std::string line = about_version_line(version(), beta);
  const ui::FontId font = ui::proportional_font(13);
  const float tw = ui::text_width(line, font);
  // Centres text, an 8-point gap and the 18-point button as one unit. A text 100 wide makes 126 in
  // all, so it starts 63 left of the centre and the button spans 45 to 63 right of it.
  const float x0 = cx - (tw + 8 + 18) * 0.5f;
  const float ly = y0 + 75;
  const ui::Rect button{{x0 + tw + 8, ly - 9}, {x0 + tw + 26, ly + 9}};
  // The button is placed by screen position and draws nothing itself; the glyph is painted below
  // from the same rectangle. Move one and the other must follow.
  ImGui::SetCursorScreenPos(ImVec2(button.min.x, button.min.y));
  const bool clicked = ImGui::InvisibleButton("about_copy_version", ImVec2(18, 18));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Painting order matters: the hover plate goes down before the glyph, or it would cover it. The
  // plate reaches 3 points past the button on each side, so it is 24 wide while the clickable part
  // stays 18.
  settings_paint([&](ui::Painter& p) {
    p.text({x0 + tw * 0.5f, ly}, line, font, C::primary_text());
    if (hovered)
      p.rect({{button.min.x - 3, button.min.y - 3}, {button.max.x + 3, button.max.y + 3}}, 4, C::control_hover(), {});
    ui::paint_copy_glyph(p, C::primary_text(), button.center().x, button.center().y, 5, 1.3f);
    p.text({cx, y0 + 107}, DRAV_LEGAL_NOTICE, font, C::primary_text());
  });
  if (clicked) {
    ImGui::SetClipboardText(about_copy_text(version(), beta, build_arch_name()).c_str());
    push_toast_text("Copied the version");
  }
}

}  // namespace

// An area 700 wide gives 628 - 10 = 618. Below 192 the lower bound takes over and the result stays
// at 110, so a narrow window never yields a zero or negative width.
float settings_content_width(float page_area_width) { return std::max(page_area_width - 72.0f, 120.0f) - 10.0f; }

// Fixed texts, so the open window's frame allocates nothing for them.
std::string_view theme_description(settings::ThemePreference theme, std::optional<bool> system_light) {
  // The system's look only matters when the theme follows it. If it is not known, the text says
  // dark.
  if (theme != settings::ThemePreference::System) return "Pick a look, or follow your OS.";
  return system_light.value_or(false) ? "Following your OS \u2014 currently light."
                                      : "Following your OS \u2014 currently dark.";
}

std::string voice_description(std::optional<std::int64_t> allowance, bool voice_enabled) {
  std::string out =
      "Dictate into the prompt. $DRAV_VOICE_CMD transcribes locally if set; otherwise audio goes to Drav's servers "
      "and on to Groq, after you agree once. Metered in audio seconds.";
  // No allowance, zero or a negative one adds no sentence. Whole minutes are shown, rounded down:
  // 1830 seconds reads as 30 minutes.
  if (allowance && *allowance > 0) out += fmt::format(" Your plan includes {} minutes a day.", *allowance / 60);
  if (!voice_enabled) out += " Voice input is turned off in Settings \u25b8 AI.";
  return out;
}

std::string_view update_channel_label(bool beta) { return beta ? "Beta" : "Stable"; }

// The leading v is added here and in about_copy_text, so the version must be passed without one.
std::string about_version_line(std::string_view v, bool beta) {
  return fmt::format("v{} \u00b7 {}", v, update_channel_label(beta));
}

std::string about_copy_text(std::string_view v, bool beta, std::string_view arch) {
  return fmt::format("drav v{} \u00b7 {} channel \u00b7 {}", v, update_channel_label(beta), arch);
}

void settings_page_body(ui::Rect area, SettingsView& view, bool& changed, std::optional<SettingsAction>& action) {
  // The body's width, whatever the scroll area gives.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // From here to the end the window's layout widths are narrowed, the page drawn, a change
  // committed and the widths put back. A page case must leave by break: a return would skip both
  // the commit and the restore.
  const float width = settings_content_width(area.width());
  // These belong to the current window and are also used by whatever is laid out in it afterwards,
  // hence the saved values. The minimum below means the body can be made narrower than the scroll
  // area allows, but not wider.
  const float saved_content = window->ContentRegionRect.Max.x, saved_work = window->WorkRect.Max.x;
  window->ContentRegionRect.Max.x = std::min(saved_content, window->ContentRegionRect.Min.x + width);
  window->WorkRect.Max.x = std::min(saved_work, window->WorkRect.Min.x + width);
  using P = SettingsPage;
  // The Knowledge page's state lasts only while that page is selected; the first frame on another
  // page drops it, so coming back starts afresh.
  if (view.page != P::Knowledge) view.knowledge_page.reset();
  // Runs on each frame of the body whatever page is selected, and before the page is drawn, so
  // work on provider keys does not depend on the AI page staying open.
  drive_provider_keys(view);
  // The parameters show what a page may do: only those given `changed` can request the commit
  // below through it, and only those given `action` can hand a request to the caller.
  switch (view.page) {
    case P::Account: account_section(view, action); break;
    case P::Appearance: appearance_page(view, changed); break;
    case P::Privacy: privacy_page(view, changed, action); break;
    case P::Features: features_page(view, changed, action); break;
    case P::AI: ai_page(view, changed); break;
    case P::SSH: ssh_page(view, changed); break;
    case P::Profiles: profiles_page(view, changed); break;
    case P::About: about_page(area); break;
    case P::Security: security_page(view); break;
    case P::Profile: profile_page(view); break;
    case P::Referrals: invite_friend_card(); break;
    case P::BillingAndUsage: billing_page(view, action); break;
    case P::Team: team_page(view); break;
    case P::Knowledge: knowledge_page(view, changed, action); break;
    case P::KeyboardShortcuts: keyboard_shortcuts_page(view, action); break;
    case P::Connectors:
      // Created on the first visit and not dropped when another page is selected, unlike the
      // Knowledge state above.
      if (!view.connectors) view.connectors = std::make_shared<ConnectorsPageState>();
      connectors_page(*view.connectors);
      break;
    case P::Library: {
      // A local static is initialised once per process, so the hooks go in when the Library page
      // is first drawn and not again on later frames. The comma expression only supplies a value
      // to initialise it with.
      static const bool hooked = (install_library_review_hooks(), true);
      (void)hooked;
      library_page(view, action);
      break;
    }
    // Pages without a case show just their title. A newly added page value also lands here until
    // it gets a case of its own.
    default: pending_page(view.page); break;
  }
  // Committing after the page has been drawn writes several edits of one frame together, and the
  // rows never see the record replaced halfway. `changed` is not cleared at the start, so a true
  // value passed in by the caller commits too.
  if (changed) commit_settings_view(view);
  // Leaves room under the last row, so it can be scrolled clear of the bottom edge.
  ImGui::Dummy(ImVec2(0, 24));
  window->ContentRegionRect.Max.x = saved_content;
  window->WorkRect.Max.x = saved_work;
}

}  // namespace drav::app
