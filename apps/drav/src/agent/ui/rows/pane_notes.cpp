#include "agent/ui/rows/pane_notes.h"

#include <algorithm>
#include <fmt/format.h>

#include "agent/relay_client/account/account_cache.h"
#include "agent/agent_session.h"
#include "agent/ui/helpers/floating_areas.h"
#include "agent/ui/helpers/palette.h"

namespace drav::agent {

std::optional<BillingNote> billing_note(std::uint8_t keys_saved, std::optional<std::uint8_t> billing_source,
                                        std::optional<std::int64_t> credits) {
  if (keys_saved == 1) {
    if (billing_source != 0) return std::nullopt;
    return BillingNote{"byok_divergence",
                       "\xE2\x9A\xA0 Your saved provider key was not used \xE2\x80\x94 this turn was billed to Drav "
                       "credits. Open Settings \xE2\x86\x92 AI and save the key again."};
  }
  if (keys_saved != 0 || !credits || *credits < 1 || *credits > 100) return std::nullopt;
  const std::int64_t turns = std::max<std::int64_t>(*credits / 3, 1);
  return BillingNote{"low_credit",
                     fmt::format("\xE2\x9A\xA1 Low on credits \xE2\x80\x94 ~{} turns left. Buy a pack in Settings "
                                 "\xE2\x86\x92 Billing, or add your own key.",
                                 turns)};
}


void show_floating_note(const AgentSession& s, std::string_view id, ui::Rgba colour, std::string text, float anchor_x,
                        float anchor_y) {
  ui::AreaSettings area;
  area.name = id;
  area.salt = s.session_key;
  area.order = ui::AreaOrder::Foreground;
  area.position = {anchor_x + 12.0f, anchor_y - 28.0f};
  area.interactable = false;
  show_floating_note_body(area, std::move(text), colour);
}

void draw_billing_notes(AgentSession& s, float column_left, float footer_top) {
  refresh_account_in_background();
  const std::uint8_t keys = provider_keys_saved();
  if (keys == 255) {
    check_saved_provider_keys();
    return;
  }
  // Before the first turn there is no last turn to have been billed.
  const std::optional<std::uint8_t> source =
      s.turn_counter > 0 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(s.billing)) : std::nullopt;
  auto note = billing_note(keys, source, keys == 0 ? cached_credits_remaining() : std::nullopt);
  if (!note) return;
  show_floating_note(s, note->id, pink_colour(), std::move(note->text), column_left, footer_top);
}

void apply_ssh_handover(AgentSession& s, std::string host, std::vector<std::string> args) {
  s.folder_display = host + ":~";
  std::string notice = fmt::format("\xE2\x9C\xA6 Agent tools now run on {} over ssh", host);
  s.ssh_host = std::move(host);
  s.ssh_args = std::move(args);
  const bool scroll = s.scroll_to_latest;
  s.notice(std::move(notice));
  s.scroll_to_latest = scroll;
}

}  // namespace drav::agent
