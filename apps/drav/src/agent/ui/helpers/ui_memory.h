#pragma once
// The small values the agent pane and the shared painters keep between frames, each under a
// widget id in the toolkit's per-id memory (the value's type is part of the key).
#include <cstdint>
#include <optional>
#include <string>

#include "drav/ui/temp_memory.h"

namespace drav::agent {

// The toolkit's input time in seconds.
double current_input_time();

// False the first time an id is asked, true ever after.
bool mark_seen_once(std::uint32_t id);

// The stored reveal of one streaming text: the shown count and when it last moved.
struct RevealProgress {
  double time = 0;
  float count = 0;
};
void store_reveal_progress(std::uint32_t id, double time, float count);
std::optional<RevealProgress> load_reveal_progress(std::uint32_t id);

// A collapsible transcript card's open state.
struct CollapsibleRecord {
  bool timer_running = false;
  double timer_start = 0;
  std::uint8_t user_choice = 2;  // 0 closed by the user, 1 opened by the user, 2 no choice
  bool operator==(const CollapsibleRecord&) const = default;
};
void store_collapsible_state(std::uint32_t id, const CollapsibleRecord& record);
std::optional<CollapsibleRecord> load_collapsible_state(std::uint32_t id);

// Replaces only the notice of the window's link record (its parked link stays).
void set_link_notice(std::string text);

// The prompt box's widget id in the pane of the session.
std::uint32_t prompt_box_id_for(std::uint64_t session_key);

}  // namespace drav::agent
