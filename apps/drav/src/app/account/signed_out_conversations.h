#pragma once
// Conversations saved on this device while nobody was signed in: moving them into the
// signed-in account and back, the marker that keeps them apart, and the card that offers it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <vector>

#include "agent/saved/conversation_store.h"
#include "app/tabs/last_conversation.h"
#include "drav/core/result.h"

namespace drav::app {

using MoveCount = Result<std::uint64_t>;

// Moves the ownerless conversation files of the signed-out folder into the account's
// conversation folder and records each move in adopted_from_local.json.
MoveCount adopt_local_conversations(std::vector<agent::AdoptedMove>* moved = nullptr);
// Moves the recorded files back to the signed-out folder, ownerless again.
MoveCount move_back_adopted();
// Rename, else copy and check the length; true when the file is at the destination.
bool move_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The account folder holds local_adoption_declined; anything else counts as not declined.
bool adoption_declined();
// Writes "1" to the marker (folder made when missing); errors are ignored.
void write_adoption_declined();

enum class SignedOutChoice : std::uint8_t { None, MoveIn, KeepSeparate, MoveBack, Done };
struct SignedOutAnswer {
  std::optional<std::string> notice;
  bool close = false;
  std::vector<agent::AdoptedMove> moved;  // the files moving in took, old path first
};
// Carries out a button of the card; moving in turns the offer into the moved state.
SignedOutAnswer answer_signed_out_card(AdoptionOffer& offer, SignedOutChoice choice, std::string_view account);

struct App;
// Open conversations whose files moving in took follow them: they keep saving to the moved
// file, under the account, instead of writing a second copy beside it.
void follow_adopted_files(App& app, const std::vector<agent::AdoptedMove>& moved);

// The card's heading and paragraphs for the offer.
struct SignedOutCardText {
  std::string heading;
  std::string body;
  std::string note;  // empty in the moved state
  std::string primary;
  std::string secondary;
};
SignedOutCardText signed_out_card_text(const AdoptionOffer& offer, std::string_view account);

// The card's two button styles, text 12 with rounded corners: the success green, and the
// control fill with its outline. True when clicked.
bool card_primary_button(const std::string& label);
bool card_secondary_button(const std::string& label);

// Draws the card's contents into the current window; the button clicked.
SignedOutChoice signed_out_conversations_prompt(std::string_view account, const AdoptionOffer& offer);

}  // namespace drav::app
