#pragma once
// The relay's cloud trigger tokens: listing, creating and revoking them, and the example request
// the Account page shows. A new token's value lives only in what these calls return.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/record.h"
#include "drav/core/result.h"

namespace drav::relay {

inline constexpr std::chrono::milliseconds kTriggerTokenTimeout{30000};

// The public description of one token; its secret value is never part of it.
struct TriggerTokenMeta {
  std::string id;
  std::string name;
  std::uint64_t created_at = 0;
  friend bool operator==(const TriggerTokenMeta&, const TriggerTokenMeta&) = default;
};
const json::TypeDesc& json_desc(json::Tag<TriggerTokenMeta>);

struct CreatedTriggerToken {
  std::string token;
  std::string id;
  std::string name;
  std::uint64_t created_at = 0;
};

// The answer's "tokens" in the relay's order; empty when it is missing, not a list, or any
// element does not read (a body that is not JSON included).
std::vector<TriggerTokenMeta> read_trigger_token_list(std::string_view body);
// A creation answer; "relay returned no token" without a non-empty "token".
Result<CreatedTriggerToken> read_created_trigger_token(std::string_view body);
// "429: slow down" from the answer's "message", else its "error", else "429: request failed".
std::string relay_error_text(long status, std::string_view body);
// The request path of one token: the id is a single percent-encoded segment.
std::string trigger_token_path(std::string_view id);
// The curl call of a cloud trigger against `base_url`, four lines.
std::string trigger_example_request(std::string_view base_url);

// Blocking; run from a worker. Only 200 (201 for a creation) counts as success.
Result<std::vector<TriggerTokenMeta>> list_trigger_tokens();
Result<CreatedTriggerToken> create_trigger_token(std::string_view name);
drav::Status delete_trigger_token(std::string_view id);

}  // namespace drav::relay
