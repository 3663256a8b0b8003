/*
 * Turns an offer about signed-out conversations into a card, and the button clicked on it into
 * file moves or a marker file. In each drawn frame signed_out_conversations_prompt shows the text
 * for the offer's kind and returns a choice, which the caller passes to answer_signed_out_card.
 * That function does the work and hands back a notice, a close flag and the moved files. A
 * successful move in rewrites the caller's offer from Waiting to Adopted, so the next frame shows
 * the moved text with a way back. The moves themselves are forwarded to the agent's conversation
 * store.
 */
#include "app/account/signed_out_conversations.h"

#include <imgui.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "agent/saved/conversation_store.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"
#include "settings/data_dirs.h"
#include "settings/hooks.h"

namespace drav::app {

namespace fs = std::filesystem;
namespace {

constexpr const char* kDeclinedMarker = "local_adoption_declined";

// Zero takes the plural as well: "0 conversations", "1 conversation", "2 conversations".
std::string plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

}  // namespace

bool move_file(const fs::path& from, const fs::path& to) { return agent::move_file(from, to); }
MoveCount adopt_local_conversations(std::vector<agent::AdoptedMove>* moved) { return agent::adopt_local_conversations(moved); }
MoveCount move_back_adopted() { return agent::move_back_adopted(); }

bool adoption_declined() {
  std::error_code ec;
  // The error_code overload keeps a failed look at the disk from throwing in the middle of a
  // frame. The marker sits in the account's folder, so a refusal belongs to that account.
  return fs::exists(settings::account_dir() / kDeclinedMarker, ec) && !ec;
}

void write_adoption_declined() {
  // Unwritten, the offer is simply made again.
  (void)core::replace_file_atomically(settings::account_dir() / kDeclinedMarker, "1");
}

// Called with None when no button was clicked, which leaves the offer alone and returns an empty
// answer.
SignedOutAnswer answer_signed_out_card(AdoptionOffer& offer, SignedOutChoice choice, std::string_view account) {
  SignedOutAnswer out;
  const std::string who(account);
  switch (choice) {
    case SignedOutChoice::None:
      break;
    case SignedOutChoice::MoveIn: {
      auto r = app::adopt_local_conversations(&out.moved);
      // A failure or a count of zero closes the card with a notice. Success alone keeps it open,
      // so that the move can be undone from it.
      if (!r) {
        out.notice = "Couldn't move them: " + r.error().message;
        out.close = true;
      } else if (*r == 0) {
        out.notice = "Nothing was moved \u2014 those files already belong to another account.";
        out.close = true;
      } else {
        out.notice = "Moved " + std::to_string(*r) + " conversation" + plural(*r) + " into " + who + ".";
        // The count becomes the number really moved, not the number offered. If 5 waited and 4
        // moved, the notice and the card's next heading both say 4, and close stays false.
        offer = AdoptionOffer{AdoptionKind::Adopted, *r};
      }
      break;
    }
    case SignedOutChoice::KeepSeparate:
      // The marker makes adoption_declined() true, so a later automatic look does not raise the
      // offer again for this account.
      write_adoption_declined();
      out.notice = "Kept separate. Reopen this from the command palette if you change your mind.";
      out.close = true;
      break;
    case SignedOutChoice::MoveBack: {
      auto r = move_back_adopted();
      // The card closes whether or not the move back worked; the notice carries the count or the
      // error's message.
      out.close = true;
      out.notice = r ? "Moved " + std::to_string(*r) + " conversation" + plural(*r) + " back to the signed-out history."
                     : r.error().message;
      break;
    }
    case SignedOutChoice::Done:
      out.close = true;
      break;
  }
  return out;
}

SignedOutCardText signed_out_card_text(const AdoptionOffer& offer, std::string_view account) {
  const std::string n = std::to_string(offer.count), s = plural(offer.count), who(account);
  // The strings fill SignedOutCardText by position: heading, body, note, primary, secondary. All
  // five are strings, so a swapped pair would still compile. For a count of 1 the primary button
  // reads "Move 1 into this account".
  if (offer.kind == AdoptionKind::Waiting)
    return {"Conversations saved while you were signed out",
            "Drav has " + n + " saved conversation" + s + " from a signed-out session on this device. They are kept separate from " +
                who + ", so they don't appear in your history and are not backed up with it.",
            "If other people use this computer, some of these may not be yours \u2014 Drav will not move anything unless you "
            "ask. Moving them in also makes them part of this account's cloud backup. You can move them back at any time.",
            "Move " + n + " into this account", "Keep them separate"};
  return {"Moved " + n + " conversation" + s + " into " + who,
          "They now appear in your history and are backed up with this account. If they weren't yours, move them back "
          "\u2014 they return exactly where they were, unattributed.",
          "", "Done", "Move them back"};
}

namespace {

bool card_button(const std::string& label, bool primary) {
  using ui::rgb;
  using ui::themed;
  const ui::Rgba fill = primary ? ui::success_color() : ui::control_fill_color();
  const ui::Rgba text = primary ? themed(rgb(255, 255, 255), rgb(5, 5, 5)) : ui::strong_text_color();
  ui::FontScope f(ui::proportional_font(12));
  // The three button states share one fill, so hovering shows in the hand cursor and not in the
  // colour.
  ImGui::PushStyleColor(ImGuiCol_Button, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_Text, text.packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::control_border_color().packed());
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, primary ? 0.0f : 1.0f);
  // The label is also the ImGui id, so two buttons in the same window need different labels.
  const bool clicked = ImGui::Button(label.c_str());
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(5);
  return clicked;
}

}  // namespace

bool card_primary_button(const std::string& label) { return card_button(label, true); }
bool card_secondary_button(const std::string& label) { return card_button(label, false); }

namespace {

void wrapped(const std::string& text, float size, ui::Rgba colour, float width) {
  ui::FontScope f(ui::proportional_font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  // The wrap position is measured from the window's left edge, not from the cursor, so the
  // cursor's x is added. With a padding of 22 and a width of 460, lines wrap at 482.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  // The unformatted call prints a percent sign in the text as it is, since the account name is
  // part of it.
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

}  // namespace

SignedOutChoice signed_out_conversations_prompt(std::string_view account, const AdoptionOffer& offer) {
  constexpr float kWidth = 460;
  // Made again only when the offer or the account changed: the card's frames allocate nothing.
  thread_local struct {
    std::string account;
    AdoptionOffer offer{};
    bool made = false;
    SignedOutCardText text;
  } card;
  // The made flag covers the first frame, when the default values could happen to equal the ones
  // passed in. An offer rewritten after this call is noticed by the comparison in the next frame.
  if (!card.made || card.account != account || card.offer.kind != offer.kind || card.offer.count != offer.count) {
    card.account.assign(account);
    card.offer = offer;
    card.made = true;
    card.text = signed_out_card_text(offer, account);
  }
  const SignedOutCardText& t = card.text;
  {
    ui::FontScope f(ui::proportional_font(15));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWidth);
    ImGui::TextUnformatted(t.heading.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 10));
  wrapped(t.body, 12, ui::muted_text_color(), kWidth);
  // The moved state has no note, and its gap is left out along with it.
  if (!t.note.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    wrapped(t.note, 11, ui::muted_text_color(), kWidth);
  }
  ImGui::Dummy(ImVec2(0, 16));
  SignedOutChoice choice = SignedOutChoice::None;
  if (offer.kind == AdoptionKind::Waiting) {
    if (card_primary_button(t.primary)) choice = SignedOutChoice::MoveIn;
    ImGui::SameLine(0, 10);
    if (card_secondary_button(t.secondary)) choice = SignedOutChoice::KeepSeparate;
  } else {
    // The order is reversed here: the way back comes first in the secondary style, and the primary
    // Done button stands to its right.
    if (card_secondary_button(t.secondary)) choice = SignedOutChoice::MoveBack;
    ImGui::SameLine(0, 10);
    if (card_primary_button(t.primary)) choice = SignedOutChoice::Done;
  }
  return choice;
}

}  // namespace drav::app
