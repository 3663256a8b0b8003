#pragma once
// The secrets Drav itself holds, masked by their exact value in every tool result however
// short they are for a credential: the pattern passes miss a short token, and a person's approval to read a file
// is no approval to send the credentials Drav keeps.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace drav::relay {

// Shorter values are words of ordinary text ("t", "dev"), not credentials: masking them would
// wreck every result while protecting nothing.
inline constexpr std::size_t kShortestMaskedSecret = 8;

// The relay token (the session's and the saved one), the API key, and every key-store entry
// (keys.json and the provider keys of the credential store), each trimmed; those shorter than
// kShortestMaskedSecret bytes left out.
std::vector<std::string> known_secret_values();

// Each occurrence of a value replaced by "[REDACTED]", overlapping ones as one; the count of
// replacements. Empty values are ignored.
std::pair<std::string, std::size_t> mask_exact_values(std::string text, const std::vector<std::string>& values);

}  // namespace drav::relay
