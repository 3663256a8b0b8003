/*
 * Counts the conversations saved while signed out and turns them into an offer for the signed-in
 * account. Waiting files come before ones already adopted. With neither, or with nobody signed in,
 * the caller gets a message and the slot is left as it was.
 */
#include "app/tabs/last_conversation.h"

#include <system_error>

#include "agent/saved/conversation_store.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/record.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"

namespace drav::app {

namespace fs = std::filesystem;

std::uint64_t signed_out_conversation_count() {
  // Signed out, that folder is the active history itself, so nothing in it is waiting.
  if (!settings::current_account_key()) return 0;
  return settings::count_json_files(signed_out_conversations_dir());
}

std::vector<AdoptedFile> read_adopted_list() { return agent::read_adopted_files(); }

std::optional<std::string> adopt_signed_out_conversations(std::optional<AdoptionOffer>& slot) {
  if (!settings::current_account_key())
    return std::string("Sign in first — signed-out conversations are already your active history.");
  // Forgotten before the counts are taken, so that the offer does not rest on remembered ones.
  forget_cached_conversations_dir();
  auto waiting = signed_out_conversation_count();
  auto adopted = read_adopted_list().size();
  // With 3 waiting and 5 adopted the offer is Waiting with 3; with none waiting it is Adopted with
  // 5.
  if (waiting > 0)
    slot = AdoptionOffer{AdoptionKind::Waiting, waiting};
  else if (adopted > 0)
    slot = AdoptionOffer{AdoptionKind::Adopted, adopted};
  else
    return std::string("No conversations were saved while you were signed out.");
  return std::nullopt;
}

void forget_cached_conversations_dir() { settings::forget_conversation_folder_counts(); }

fs::path signed_out_conversations_dir() { return agent::signed_out_conversations_dir(); }

}  // namespace drav::app
