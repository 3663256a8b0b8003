/*
 * Turns a missing account key into an empty string.
 */
#include "agent/saved/conversation_file.h"

#include "settings/data_dirs.h"

namespace drav::agent {

std::string current_account_key_string() { return settings::current_account_key().value_or(""); }

}  // namespace drav::agent
