/*
 * Turns a tool result's text into a card: the text is parsed through a small cache, its `kind` is
 * checked against a table, and the two-letter prefix picks the function that draws it. Every check
 * comes before the first layout call, so a refused result leaves the window untouched. Drawing,
 * clearing and size queries share the one cache without a lock, so they must stay on one thread.
 */
#include "agent/ui/connector_cards/connector_card.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <memory>
#include <string>

#include "agent/connectors/connector_catalogue.h"
#include "agent/ui/connector_cards/card_families.h"
#include "agent/ui/connector_cards/card_kit.h"

namespace drav::cards {

namespace {

using namespace std::string_view_literals;

// The size is spelled out and must change with the list: a name too many fails to compile, one too
// few leaves an empty entry at the end. A new prefix also needs a place in known_card_prefix and a
// branch in draw_connector_card.
constexpr std::array<std::string_view, 89> kCardKinds = {
    "gh.user"sv, "gh.repos"sv, "gh.repo"sv, "gh.branches"sv, "gh.commits"sv, "gh.commit"sv, "gh.tree"sv,
    "gh.file"sv, "gh.issues"sv, "gh.issue"sv, "gh.comments"sv, "gh.issue_created"sv, "gh.commented"sv,
    "gh.issue_updated"sv, "gh.pulls"sv, "gh.pull"sv, "gh.pull_files"sv, "gh.diff"sv, "gh.pull_created"sv,
    "gh.merged"sv, "gh.runs"sv, "gh.rerun"sv, "gh.releases"sv, "gh.code_hits"sv, "gh.pushed"sv,
    "vc.user"sv, "vc.teams"sv, "vc.projects"sv, "vc.project"sv, "vc.project_created"sv, "vc.deployments"sv,
    "vc.deployment"sv, "vc.logs"sv, "vc.redeployed"sv, "vc.promoted"sv, "vc.cancelled"sv, "vc.deleted"sv,
    "vc.env"sv, "vc.env_set"sv, "vc.env_deleted"sv, "vc.domains"sv, "vc.domain_added"sv,
    "vc.domain_removed"sv, "vc.aliases"sv,
    "av.quote"sv, "av.symbols"sv, "av.series"sv, "av.overview"sv, "av.earnings"sv, "av.financials"sv,
    "av.news"sv, "av.movers"sv, "av.fx_rate"sv, "av.indicator"sv, "av.market_status"sv, "av.economic"sv,
    "av.commodity"sv, "av.calendar"sv,
    "st.balance"sv, "st.customers"sv, "st.customer"sv, "st.charges"sv, "st.charge"sv, "st.payment_intents"sv,
    "st.payment_intent"sv, "st.subscriptions"sv, "st.subscription"sv, "st.invoices"sv, "st.invoice"sv,
    "st.products"sv, "st.product"sv, "st.prices"sv, "st.price"sv, "st.payment_link"sv, "st.refunds"sv,
    "st.refund"sv, "st.payouts"sv, "st.disputes"sv, "st.events"sv, "st.balance_transactions"sv,
    "sh.shop"sv, "sh.products"sv, "sh.product"sv, "sh.count"sv, "sh.orders"sv, "sh.order"sv,
    "sh.customers"sv, "sh.customer"sv, "sh.collections"sv,
};

// Parsed results of the cards drawn lately, most recent first. A card's text is parsed again
// only when its length or hash changes, or when it has fallen out of the list.
struct CachedResult {
  std::uint64_t card_id = 0;
  std::size_t length = 0;
  std::uint64_t hash = 0;
  std::shared_ptr<const json::Value> value;  // null: the text is not JSON
};

constexpr std::size_t kCacheEntries = 64;

struct ParseCache {
  std::uint64_t catalogue = 0;  // the connector catalogue the entries were parsed under
  std::list<CachedResult> entries;
};

ParseCache& cache() {
  static ParseCache c;
  return c;
}

// A 64-bit hash that reads the text in four independent lanes of eight bytes: every visible
// card hashes its whole text in every frame.
std::uint64_t text_hash(std::string_view text) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  // The length seeds the first lane, so texts that differ only in trailing zero bytes, which the
  // padded tail below cannot tell apart, start from different states.
  std::uint64_t lane[4] = {0x243F6A8885A308D3ull ^ text.size(), 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                           0x082EFA98EC4E6C89ull};
  std::size_t i = 0;
  // A 45-byte text takes one 32-byte stride here, one 8-byte word in the next loop (bytes 32 to
  // 39) and leaves 5 bytes for the tail.
  for (; i + 32 <= text.size(); i += 32) {
    for (int k = 0; k < 4; ++k) {
      std::uint64_t w;
      // memcpy reads a word at any alignment. The machine's byte order shows in the hash, which is
      // fine for a value kept only in memory.
      std::memcpy(&w, text.data() + i + 8 * k, 8);
      lane[k] = (lane[k] ^ w) * kMul;
      lane[k] ^= lane[k] >> 29;
    }
  }
  std::uint64_t h = lane[0] ^ (lane[1] * 3) ^ (lane[2] * 5) ^ (lane[3] * 7);
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, text.data() + i, text.size() - i);
  h = (h ^ tail) * kMul;
  return h ^ (h >> 32);
}

std::shared_ptr<const json::Value> parse(std::string_view text) {
  auto v = json::parse_value(text);
  if (!v) return nullptr;
  return std::make_shared<const json::Value>(std::move(*v));
}

// A card id has at most one entry, and the front of the list is the one used last. Failed parses
// are stored too, as null, so text that is not JSON is not parsed again in every frame.
std::shared_ptr<const json::Value> parsed(std::uint64_t card_id, std::string_view text) {
  ParseCache& c = cache();
  // A signed-out or disconnected connector's data does not outlive its sign-in here.
  if (const std::uint64_t g = connectors::connector_catalogue_generation(); g != c.catalogue) {
    c.entries.clear();
    c.catalogue = g;
  }
  const std::uint64_t h = text_hash(text);
  for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
    if (it->card_id != card_id) continue;
    if (it->length == text.size() && it->hash == h) {
      // splice relinks the node without copying it, so `it` stays valid for the return.
      c.entries.splice(c.entries.begin(), c.entries, it);
      return it->value;
    }
    // The card's text has changed. The loop must stop after the erase, because `it` is no longer
    // valid.
    c.entries.erase(it);
    break;
  }
  c.entries.push_front(CachedResult{card_id, text.size(), h, parse(text)});
  // A 65th entry pushes out the one used longest ago; the new one is at the front and cannot be
  // the one dropped.
  if (c.entries.size() > kCacheEntries) c.entries.pop_back();
  return c.entries.front().value;
}

}  // namespace

std::span<const std::string_view> card_kinds() { return kCardKinds; }

// The result is a view into `kind` and lives no longer than the caller's text. For "gh.repos" the
// dot is at index 2 and the result is "gh".
std::string_view known_card_prefix(std::string_view kind) {
  if (std::find(kCardKinds.begin(), kCardKinds.end(), kind) == kCardKinds.end()) return {};
  const std::size_t dot = kind.find('.');
  if (dot != 2) return {};
  const std::string_view prefix = kind.substr(0, 2);
  for (std::string_view p : {"gh"sv, "vc"sv, "av"sv, "st"sv, "sh"sv})
    if (prefix == p) return prefix;
  return {};
}

bool draw_connector_card(std::uint64_t card_id, std::string_view result_text, ui::Painter* painter,
                         const core::Clock* clock) {
  // Holding the shared pointer keeps `kind` and the context's reference valid until the card is
  // drawn, whatever happens to the cache entry.
  const std::shared_ptr<const json::Value> value = parsed(card_id, result_text);
  if (!value || !value->is_object()) return false;
  const json::Value* kind_value = json_member(*value, "kind");
  if (!kind_value || !kind_value->is_string()) return false;
  const std::string_view kind = kind_value->get_ref<const std::string&>();
  const std::string_view prefix = known_card_prefix(kind);
  if (prefix.empty()) return false;

  CardUi ui(card_id, painter, clock);
  card_add_space(ui, 6.0f);
  // The card's rows are 4 px apart; the toolkit's style stack is per frame, so the spacing
  // is restored when the card ends.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 4.0f));
  CardContext ctx{ui, card_id, *value};
  if (prefix == "gh") draw_github_card(ctx, kind);
  else if (prefix == "vc") draw_vercel_card(ctx, kind);
  else if (prefix == "av") draw_market_data_card(ctx, kind);
  else if (prefix == "st") draw_stripe_card(ctx, kind);
  else draw_shopify_card(ctx, kind);
  ImGui::PopStyleVar();
  return true;
}

void clear_connector_card_cache() { cache().entries.clear(); }

std::size_t connector_card_cache_size() { return cache().entries.size(); }

}  // namespace drav::cards
