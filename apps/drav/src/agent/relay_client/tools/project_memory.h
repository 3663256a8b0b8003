#pragma once
// Short notes the relay keeps per project, shared by every conversation on it: the recall and
// remember tools, the listing, and the worker that shows the pane a project's notes after a turn.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/harness/agent_event.h"
#include "agent/relay_client/wire/records/memory.h"
#include "drav/core/channel.h"
#include "drav/core/clock.h"

namespace drav::relay {

inline constexpr std::chrono::seconds kMemoryTimeout{10};
inline constexpr std::chrono::seconds kMemoryRecheckAfter{3};
inline constexpr std::size_t kRecalledShown = 6;
inline constexpr std::size_t kMemorySnippetChars = 80;


std::string tool_recall_project_memory(std::string_view project_id);
std::string tool_save_project_memory(std::string_view project_id, std::string_view author, std::string_view note);
std::vector<MemoryItem> fetch_project_memory(std::string_view project_id);

// Form-URL-encoding of one query value.
std::string form_url_encode(std::string_view value);

// The tools panel's memory tab: one listing sent back, then the worker ends.
void project_memory_list_worker(core::Sender<std::vector<MemoryItem>> reply, std::string project_id);

// What the turn-end worker waits and reads the time with; empty parts are the real ones.
struct MemoryWorkerHooks {
  std::function<void(std::chrono::milliseconds)> sleep;
  const core::Clock* clock = nullptr;
};
void memory_check_worker(agent::EventSender sender, std::filesystem::path cwd, MemoryWorkerHooks hooks = {});
// The turn driver's name for it.
inline void post_turn_memory_worker(agent::EventSender sender, std::filesystem::path cwd) {
  memory_check_worker(std::move(sender), std::move(cwd));
}

// White space runs made one blank; longer than `limit` characters: cut, trailing blanks off, "…".
std::string note_snippet(std::string_view text, std::size_t limit);

// The last `n` notes as recalled memories, the list's last note first; ages from `now` (Unix
// seconds).
std::vector<RecalledMemory> recent_notes_as_recalled(const std::vector<MemoryItem>& items, std::size_t n,
                                                     std::int64_t now);
std::vector<RecalledMemory> recent_notes_as_recalled(const std::vector<MemoryItem>& items, std::size_t n);

}  // namespace drav::relay
