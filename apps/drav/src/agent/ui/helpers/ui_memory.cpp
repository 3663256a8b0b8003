#include "agent/ui/helpers/ui_memory.h"

#include <imgui.h>
#include <imgui_internal.h>


namespace drav::agent {
namespace {

struct SeenFlag {
  bool seen = false;
};

std::uint32_t link_notice_id() { return ImHashStr("link_notice"); }

}  // namespace

double current_input_time() { return ImGui::GetTime(); }

bool mark_seen_once(std::uint32_t id) {
  SeenFlag& flag = ui::temp_get_or_insert(id, SeenFlag{});
  const bool was = flag.seen;
  flag.seen = true;
  return was;
}

void store_reveal_progress(std::uint32_t id, double time, float count) { ui::temp_set(id, RevealProgress{time, count}); }

std::optional<RevealProgress> load_reveal_progress(std::uint32_t id) {
  if (const RevealProgress* s = ui::temp_get<RevealProgress>(id)) return *s;
  return std::nullopt;
}

void store_collapsible_state(std::uint32_t id, const CollapsibleRecord& record) { ui::temp_set(id, record); }

std::optional<CollapsibleRecord> load_collapsible_state(std::uint32_t id) {
  if (const CollapsibleRecord* r = ui::temp_get<CollapsibleRecord>(id)) return *r;
  return std::nullopt;
}

namespace {
struct LinkNoticeSlot {
  LinkNotice record;
  bool unread = false;
};
}  // namespace

void set_link_notice(std::string text) {
  LinkNoticeSlot& slot = ui::temp_get_or_insert(link_notice_id(), LinkNoticeSlot{});
  slot.record.text = std::move(text);
  slot.unread = true;
}

const LinkNotice* link_notice() {
  const LinkNoticeSlot* slot = ui::temp_get<LinkNoticeSlot>(link_notice_id());
  return slot ? &slot->record : nullptr;
}

std::optional<std::string> take_link_notice_text() {
  LinkNoticeSlot* slot = ui::temp_get<LinkNoticeSlot>(link_notice_id());
  if (!slot || !slot->unread) return std::nullopt;
  slot->unread = false;
  return slot->record.text;
}

}  // namespace drav::agent
