/*
 * Saves the profile fields with one blocking request, after a probe that ends the call early when
 * the relay does not answer. Failures of the probe, the transport and the HTTP status all come
 * back as a message in the Status.
 */
#include "agent/relay_client/account/profile_calls.h"

#include <fmt/format.h>

#include "agent/relay_client/account/account_calls.h"
#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"

namespace drav::relay {

std::string profile_patch_body(const ProfileFields& f) {
  // Trims into a new string, leaving the caller's fields as typed.
  auto t = [](const std::string& s) { return std::string(core::trim(s)); };
  return json::write_value_text(json::Value{{"first_name", t(f.first_name)},
                                            {"last_name", t(f.last_name)},
                                            {"display_name", t(f.display_name)},
                                            {"timezone", t(f.timezone)}});
}

drav::Status save_profile(const ProfileFields& fields) {
  if (!probe_local_relay()) return fail("relay unreachable");
  core::HttpRequest request;
  request.method = "PATCH";
  request.url = relay_base_url() + "/v1/me";
  request.headers.emplace_back("content-type", "application/json");
  request.body = profile_patch_body(fields);
  request.total_timeout = kSaveProfileTimeout;
  auto answer = send_relay_request(add_relay_auth(std::move(request)));
  if (!answer) return fail(answer.error().message);
  // Any 2xx counts as saved, and the answer's body is not read.
  if (answer->status >= 200 && answer->status <= 299) return {};
  return fail(refusal_text(answer->body, fmt::format("save failed ({})", answer->status)));
}

}  // namespace drav::relay
