// Any answer to GET /v1/team and any pasted invite link: the record follows its rules (nothing
// but "enabled" when teams are off), every refusal text starts with the warning mark, and a
// join token starts with the prefix and is a run of token characters longer than 20 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "agent/relay_client/account/team_calls.h"
#include "drav/core/json/value.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::relay;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = drav::json::parse_value(text);
  const drav::json::Value body = v ? *v : drav::json::Value();
  const TeamInfo info = read_team_info(body);
  if (!info.enabled) fuzz::check(!info.offer && !info.team);
  const std::uint16_t status = size > 1 ? std::uint16_t(data[0] << 8 | data[1]) : 0;
  fuzz::check(team_error_text(status, body).starts_with("\u26a0 "));
  fuzz::check(team_error_text(status, text).starts_with("\u26a0 "));
  if (auto token = team_join_token(text)) {
    fuzz::check(token->starts_with(kTeamJoinTokenPrefix) && token->size() > 20);
    for (const char c : *token)
      fuzz::check((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-');
  }
  (void)is_checkout_url(text);
  (void)answer_message(text);
  return 0;
}
