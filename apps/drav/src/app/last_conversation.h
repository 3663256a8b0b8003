#pragma once
// The conversation most recently opened or left in a pane, conversations saved while signed
// out, and the offer to adopt them into the account.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace drav::app {

std::filesystem::path signed_out_conversations_dir();
std::uint64_t signed_out_conversation_count();

struct AdoptedFile {
  std::string from;
  std::string to;
  friend bool operator==(const AdoptedFile&, const AdoptedFile&) = default;
};
std::vector<AdoptedFile> read_adopted_list();

enum class AdoptionKind : std::uint8_t { Waiting, Adopted };
struct AdoptionOffer {
  AdoptionKind kind = AdoptionKind::Waiting;
  std::uint64_t count = 0;
  friend bool operator==(const AdoptionOffer&, const AdoptionOffer&) = default;
};
// Fills `slot` with an offer, or returns the message for the window notice.
std::optional<std::string> adopt_signed_out_conversations(std::optional<AdoptionOffer>& slot);

void forget_cached_conversations_dir();

void save_last_conversation(const std::filesystem::path& path);
std::optional<std::filesystem::path> load_last_conversation();
void clear_last_conversation();
// The cached last conversation, loaded on first use.
std::optional<std::filesystem::path> last_conversation();

namespace testing {
void reset_last_conversation_cache();
}

}  // namespace drav::app
