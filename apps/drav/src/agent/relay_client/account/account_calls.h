#pragma once
// Requests of the relay's account interface that several pages share.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/json/value_fwd.h"
#include "drav/core/result.h"

namespace drav::relay {

inline constexpr std::chrono::milliseconds kPostRelayJsonTimeout{20000};

// POST base + path with the JSON body and the bearer token, once the relay answers at all: the
// answer's non-empty "url" string of a 2xx JSON answer, else nothing.
std::optional<std::string> post_relay_json(std::string_view path, const json::Value& body);

// The relay's "message" of a refused answer's JSON body, else `fallback`.
std::string refusal_text(std::string_view body, std::string_view fallback);

inline constexpr std::chrono::milliseconds kResendVerificationTimeout{15000};
// POST /v1/auth/resend-verification without a body; the failure text when it did not work.
drav::Status resend_verification_email();

inline constexpr std::chrono::milliseconds kEmailResultsTimeout{8000};
// POST /v1/notify/preferences {"email_results": on}: the answer's "suppressed" when it is a
// boolean, or the failure text.
Result<std::optional<bool>> set_email_results_preference(bool on);

}  // namespace drav::relay
