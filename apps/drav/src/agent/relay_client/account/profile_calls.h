#pragma once
// The Profile page's save: PATCH /v1/me with the four personal fields.
#include <chrono>
#include <string>
#include <string_view>

#include "drav/core/result.h"

namespace drav::relay {

inline constexpr std::chrono::milliseconds kSaveProfileTimeout{20000};

struct ProfileFields {
  std::string first_name, last_name, display_name, timezone;
};

// The JSON body: each field trimmed, an empty one sent as "" (that clears it).
std::string profile_patch_body(const ProfileFields& fields);
// Blocking; the failure text when the relay did not take it.
drav::Status save_profile(const ProfileFields& fields);

}  // namespace drav::relay
