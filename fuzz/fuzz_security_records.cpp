// The Security page's records and row texts on arbitrary relay answers: any JSON gives
// records, and every text they make is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/relay_client/account/security_calls.h"
#include "drav/core/json/value.h"
#include "drav/core/utf8.h"

namespace {

// Aborting is what makes the fuzzer keep the input as a failure; a plain return would let it pass.
void check(const std::string& s) {
  if (!drav::core::is_valid_utf8(s)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace relay = drav::relay;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = drav::json::parse_value(text);
  if (!v) return 0;
  const drav::json::Value one = *v;
  // One value is read both as a session and as a login event, whatever its shape, so each reader
  // also meets data laid out for the other.
  auto each = [&](const drav::json::Value& e, std::uint64_t now) {
    const relay::SessionInfo s = relay::session_from_json(e);
    check(relay::device_label(s.browser, s.os));
    check(relay::session_details_text(s.browser, s.device, s.ip, s.created));
    check(relay::relative_time_text(now, s.last_active));
    const relay::LoginEvent l = relay::login_event_from_json(e);
    check(relay::login_event_details_text(l.ts, l.browser, l.os, l.device, l.ip));
    check(relay::utc_timestamp_text(l.ts));
    (void)relay::login_event_title(l);
  };
  // The whole document goes in as a single record first, even when it is an array or a scalar. It
  // gets a realistic clock, while list entries below use the input's size: 200 bytes give a now of
  // 200, so last_active can lie in the future.
  each(one, 1'700'000'000);
  if (one.is_object())
    for (const char* key : {"sessions", "events"})
      if (auto it = one.find(key); it != one.end() && it->is_array())
        for (const auto& e : *it) each(e, size);
  (void)relay::change_password_refusal(std::uint16_t(size), text);
  return 0;
}
