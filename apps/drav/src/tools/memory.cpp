#include "tools/memory.h"

#include "agent/relay_client/channel/relay_http.h"
#include "tools/mod.h"

namespace drav::tools {

MemoryRow memory_row_from_item(const relay::MemoryItem& item) {
  MemoryRow r;
  r.id = item.id;
  r.note = item.note;
  r.pinned = item.pinned;
  return r;
}

bool has_memory_consent() { return false; }

void project_identity_worker(core::Sender<MemoryEvent> reply, std::filesystem::path folder) {
  (void)reply.send(memory_event::ProjectId{relay::project_id_of_folder(folder)});  // a closed tab takes nothing
}

std::optional<PanelAction> show_memory_body(ToolsPanel&, ui::Rect) { return std::nullopt; }

}  // namespace drav::tools
