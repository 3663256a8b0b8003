#pragma once
// Whose conversations are saved now.
#include <string>

namespace drav::agent {

// The signed-in account's key, empty when signed out.
std::string current_account_key_string();

}  // namespace drav::agent
