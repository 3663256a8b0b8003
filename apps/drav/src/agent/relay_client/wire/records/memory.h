#pragma once
// What the agent is to keep in memory, what became of it, and the project's shared memory notes.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drav/core/json/record.h"

namespace drav::relay {

struct MemoryObligation {
  std::string what;
  std::uint64_t at = 0;
  bool operator==(const MemoryObligation&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<MemoryObligation>);

namespace memory_outcome {
struct Stored {
  std::string what;
  std::uint64_t at = 0;
  bool operator==(const Stored&) const = default;
};
struct Impossible {
  std::string what;
  std::string reason;
  std::uint64_t at = 0;
  bool operator==(const Impossible&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<Stored>);
const json::TypeDesc& json_desc(json::Tag<Impossible>);
}  // namespace memory_outcome

struct MemoryOutcome : std::variant<memory_outcome::Stored, memory_outcome::Impossible> {
  using variant::variant;
};
const json::TypeDesc& json_desc(json::Tag<MemoryOutcome>);

// One note of a project's shared memory; every field has a default.
struct MemoryItem {
  std::string id;
  std::string project_id;
  std::string note;
  std::string author;
  std::int64_t created_at = 0;
  bool pinned = false;
  std::string mem_type;
  bool operator==(const MemoryItem&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<MemoryItem>);

// The notes of a memory list answer's "items": the elements that read, in order; the others
// are skipped. A value that is not an array gives no notes.
std::vector<MemoryItem> read_memory_items(const json::Value& items);
// The notes of a list answer's body: an object with an array "items"; any other body gives none.
std::vector<MemoryItem> read_memory_list(std::string_view body);

}  // namespace drav::relay
