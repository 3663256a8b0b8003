#pragma once
// Cleaning an export's texts: the two ticked options (home folder and login name, secret-looking
// values) and the numbered placeholders that well-known key formats always get.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace drav::agent {
struct SavedConversation;
}

namespace drav::app {

struct ExportRedaction {
  std::optional<std::string> home;
  std::optional<std::string> user;
  std::uint64_t masked = 0;    // secret-looking values masked
  std::uint64_t replaced = 0;  // home-folder and login-name occurrences replaced
  bool mask_secrets = false;
  bool replace_paths = false;
};

// A fresh context from HOME (else USERPROFILE) and USER (else USERNAME).
ExportRedaction current_user_name(bool mask_secrets, bool replace_paths);

// The text with the ticked options applied; the counters grow.
std::string replace_home_paths(ExportRedaction& r, std::string_view text);

// Every free text of the conversation, in place; also the strings of a tool's card (not its
// keys, numbers or ids) and an approval's never-answered note, so nothing the README claims
// as cleaned keeps the home folder.
void redact_conversation(ExportRedaction& r, agent::SavedConversation& c);

using ExportEntries = std::map<std::string, std::string>;

// Values shaped like well-known keys become "{{secret:N}}", numbered per entry in the order
// found; entries that are not UTF-8 stay as they are.
void insert_secret_placeholders(ExportEntries& entries);
// The same for one text, with a fresh numbering.
std::string secret_placeholders_in(std::string_view text);

}  // namespace drav::app
