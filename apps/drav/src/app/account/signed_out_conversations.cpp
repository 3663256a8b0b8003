#include "app/account/signed_out_conversations.h"

#include <imgui.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"
#include "settings/data_dirs.h"
#include "settings/hooks.h"

namespace drav::app {

const json::TypeDesc& json_desc(json::Tag<AdoptedFile>);

namespace fs = std::filesystem;
namespace {

constexpr const char* kDeclinedMarker = "local_adoption_declined";

fs::path adopted_record() { return settings::account_dir() / "adopted_from_local.json"; }

std::string plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

std::optional<json::Value> read_object(const fs::path& p) {
  auto text = core::read_utf8_file(p);
  if (!text) return std::nullopt;
  auto v = json::parse_value(*text);
  if (!v || !v->is_object()) return std::nullopt;
  return std::move(*v);
}

std::string owner_of(const json::Value& conversation) {
  auto it = conversation.find("owner_uid");
  return it != conversation.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Rewrites the file's owner when it reads as a conversation; one that does not keeps its bytes.
void set_owner(const fs::path& p, const std::string& owner) {
  auto v = read_object(p);
  if (!v) return;
  (*v)["owner_uid"] = owner;
  core::replace_file_or_log(p, json::write_value_text(*v, true));
}

void write_record(const std::vector<AdoptedFile>& entries) {
  // The moves already happened; a record that cannot be written only loses the way back.
  (void)core::replace_file_atomically(adopted_record(), json::to_json_pretty(entries));
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Record entries come from a file on disk: only plain names inside the two folders count.
bool bare_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void after_moves() {
  settings::invalidate_conversation_list_cache();
  forget_cached_conversations_dir();
}

}  // namespace

bool move_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  const auto size = fs::file_size(from, ec);
  if (ec) return false;
  if (!fs::copy_file(from, to, fs::copy_options::none, ec) || ec) return false;
  if (fs::file_size(to, ec) != size || ec) {
    fs::remove(to, ec);
    return false;
  }
  fs::remove(from, ec);
  return true;
}

MoveCount adopt_local_conversations() {
  const auto key = settings::current_account_key();
  if (!key) return fail("Sign in first \u2014 there is no account to move these into.");
  const fs::path local = signed_out_conversations_dir();
  const fs::path mine = settings::account_conversations_dir();
  if (local.lexically_normal() == mine.lexically_normal())
    return fail("Those conversations are already in this account.");
  std::vector<AdoptedFile> record = read_adopted_list();
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(local, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    if (p.extension() == ".json") names.push_back(p.filename().string());
  }
  if (ec) return 0;
  std::sort(names.begin(), names.end());
  std::uint64_t moved = 0;
  for (const std::string& name : names) {
    const fs::path from = local / name;
    if (auto v = read_object(from); v && !owner_of(*v).empty()) continue;  // another account's
    std::string dest = name;
    if (present(mine / dest)) {
      const std::string stem = fs::path(name).stem().string();
      dest = (stem.empty() ? "conversation" : stem) + "-adopted.json";
      if (present(mine / dest)) continue;
    }
    if (!move_file(from, mine / dest)) continue;
    set_owner(mine / dest, *key);
    record.push_back(AdoptedFile{name, dest});
    ++moved;
  }
  if (moved == 0) return 0;
  write_record(record);
  fs::remove(settings::account_dir() / kDeclinedMarker, ec);
  after_moves();
  return moved;
}

MoveCount move_back_adopted() {
  std::vector<AdoptedFile> record = read_adopted_list();
  if (record.empty()) return fail("There is nothing to move back.");
  const fs::path local = signed_out_conversations_dir();
  const fs::path mine = settings::account_conversations_dir();
  std::error_code ec;
  fs::create_directories(local, ec);
  std::vector<AdoptedFile> kept;
  std::uint64_t moved = 0;
  for (const AdoptedFile& e : record) {
    if (!bare_name(e.to) || !bare_name(e.from)) continue;
    const fs::path to = mine / e.to, from = local / e.from;
    if (!present(to)) continue;
    if (present(from) || !move_file(to, from)) {
      kept.push_back(e);
      continue;
    }
    set_owner(from, "");
    ++moved;
  }
  if (kept.empty()) {
    fs::remove(adopted_record(), ec);
  } else {
    write_record(kept);
  }
  after_moves();
  return moved;
}

bool adoption_declined() {
  std::error_code ec;
  return fs::exists(settings::account_dir() / kDeclinedMarker, ec) && !ec;
}

void write_adoption_declined() {
  // Unwritten, the offer is simply made again.
  (void)core::replace_file_atomically(settings::account_dir() / kDeclinedMarker, "1");
}

SignedOutAnswer answer_signed_out_card(AdoptionOffer& offer, SignedOutChoice choice, std::string_view account) {
  SignedOutAnswer out;
  const std::string who(account);
  switch (choice) {
    case SignedOutChoice::None:
      break;
    case SignedOutChoice::MoveIn: {
      auto r = adopt_local_conversations();
      if (!r) {
        out = {"Couldn't move them: " + r.error().message, true};
      } else if (*r == 0) {
        out = {"Nothing was moved \u2014 those files already belong to another account.", true};
      } else {
        out.notice = "Moved " + std::to_string(*r) + " conversation" + plural(*r) + " into " + who + ".";
        offer = AdoptionOffer{AdoptionKind::Adopted, *r};
      }
      break;
    }
    case SignedOutChoice::KeepSeparate:
      write_adoption_declined();
      out = {"Kept separate. Reopen this from the command palette if you change your mind.", true};
      break;
    case SignedOutChoice::MoveBack: {
      auto r = move_back_adopted();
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
  ImGui::PushStyleColor(ImGuiCol_Button, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_Text, text.packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::control_border_color().packed());
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, primary ? 0.0f : 1.0f);
  const bool clicked = ImGui::Button(label.c_str());
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(5);
  return clicked;
}

void wrapped(const std::string& text, float size, ui::Rgba colour, float width) {
  ui::FontScope f(ui::proportional_font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

}  // namespace

SignedOutChoice signed_out_conversations_prompt(std::string_view account, const AdoptionOffer& offer) {
  constexpr float kWidth = 460;
  const SignedOutCardText t = signed_out_card_text(offer, account);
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
  if (!t.note.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    wrapped(t.note, 11, ui::muted_text_color(), kWidth);
  }
  ImGui::Dummy(ImVec2(0, 16));
  SignedOutChoice choice = SignedOutChoice::None;
  if (offer.kind == AdoptionKind::Waiting) {
    if (card_button(t.primary, true)) choice = SignedOutChoice::MoveIn;
    ImGui::SameLine(0, 10);
    if (card_button(t.secondary, false)) choice = SignedOutChoice::KeepSeparate;
  } else {
    if (card_button(t.secondary, false)) choice = SignedOutChoice::MoveBack;
    ImGui::SameLine(0, 10);
    if (card_button(t.primary, true)) choice = SignedOutChoice::Done;
  }
  return choice;
}

}  // namespace drav::app
