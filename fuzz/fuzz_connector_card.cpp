// Random results of every known card kind, with member names the cards read and values of any
// JSON type (huge numbers, long strings, nesting to 127 levels), drawn through all families in
// the headless harness: no assertion, and every recorded coordinate finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/ui/connector_cards/connector_card.h"
#include "drav/ui/painter.h"
#include "support/ui_harness.h"

namespace {

using nlohmann::json;

// Names read by the families, so that random objects reach their branches.
const char* const kNames[] = {
    "kind", "query", "state", "path", "size", "number", "files", "run_id", "ref", "short", "repo", "branch",
    "title", "html_url", "labels", "author", "updated_at", "comments", "body", "body_truncated", "milestone",
    "draft", "head", "base", "additions", "deletions", "changed_files", "commits", "mergeable", "diff",
    "truncated", "merged", "sha", "method", "message", "status", "filename", "entries", "type", "name",
    "total_seen", "repos", "full_name", "private", "archived", "fork", "description", "stars", "forks",
    "language", "open_issues", "pushed_at", "topics", "size_kb", "created_at", "homepage", "watchers",
    "content", "note", "branches", "protected", "hits", "issues", "pulls", "runs", "conclusion", "run_number",
    "event", "releases", "tag", "prerelease", "assets", "published_at", "message_full", "files_total",
    "created_branch", "deleted", "bytes", "accepted", "failed_only", "login", "public_repos", "followers",
    "project", "projects", "deployments", "latest_deployments", "vars", "domains", "aliases", "teams",
    "verification", "lines", "errors", "deployment", "created", "url", "target", "commit", "commit_message",
    "creator", "ready_at", "id", "error", "inspector_url", "key", "git_branch", "env_id", "verified",
    "redirect", "domain", "value", "alias", "slug", "username", "email", "text", "production_url",
    "production_state", "framework", "symbol", "latest_day", "price", "change", "change_pct", "volume",
    "points", "c", "v", "values", "interval", "count", "unit", "indicator", "commodity", "from", "to",
    "time_period", "quarterly", "annual", "fiscal_date_ending", "reported_eps", "estimated_eps",
    "surprise_pct", "reports", "statement", "period", "currency", "articles", "sentiment", "tickers",
    "ticker", "gainers", "losers", "most_active", "rate", "markets", "calendar", "rows", "priceRangeLow",
    "priceRangeHigh", "estimate", "amount", "available", "pending", "has_more", "livemode", "created_now",
    "customers", "charges", "brand", "last4", "refunded", "receipt_url", "total", "hosted_invoice_url",
    "invoice_pdf", "quantity", "items", "cancel_at_period_end", "current_period_end", "custom_amount",
    "billing_scheme", "tiers_mode", "balance", "delinquent", "fee", "net", "transactions", "products",
    "variants", "inventory", "variant_rows", "line_items", "orders", "fulfillment_status",
    "financial_status", "cancelled", "total_spent", "state", "orders_count", "collections", "shop", "what",
    "city", "country", "tags", "primary_domain"};
// One byte picks a name, so entries past the 256th could never be drawn; keep the table within
// that.
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

// Cursor over the fuzz input, which it does not own. Past the end it yields zeros instead of
// failing, so the generators need no bounds checks and a short or empty input still builds a whole
// value.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t next() { return at < size ? data[at++] : 0; }
  // Takes the first byte as the highest: an input ending after 01 02 gives 0x0102000000000000.
  std::uint64_t next64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | next();
    return v;
  }
  bool done() const { return at >= size; }
};

json random_value(Bytes& in, int depth);

// Draws up to seven members; a repeated name overwrites the earlier one, so the object may end up
// smaller than n. The assignment evaluates its right side first, so a member's value is read from
// the input before the byte that names it. Swapping that order changes what a given input builds.
json random_object(Bytes& in, int depth) {
  json o = json::object();
  const int n = in.next() % 8;
  // Without the done() test, zeros read past the end would go on setting "kind" to null.
  for (int i = 0; i < n && !in.done(); ++i) o[kNames[in.next() % kNameCount]] = random_value(in, depth + 1);
  return o;
}

// The tag byte's remainder by 12 picks the type. It is read before the depth test, so even a value
// cut to null uses up a byte. Drawn containers give their children depth + 1, which bounds the
// recursion.
json random_value(Bytes& in, int depth) {
  const std::uint8_t tag = in.next();
  // Nesting stays below the reader's limit of 128 (the object itself is one level).
  if (depth >= 126) return json(nullptr);
  switch (tag % 12) {
    case 0: return json(nullptr);
    // The top bit still varies within one remainder: tag 1 gives false, tag 133 (also remainder 1)
    // gives true.
    case 1: return json(bool(tag & 0x80));
    case 2: return json(std::int64_t(in.next64()));
    case 3: return json(in.next64());
    case 4: {
      double d;
      const std::uint64_t bits = in.next64();
      std::memcpy(&d, &bits, sizeof d);
      // Raw bits can spell NaN or infinity, which nlohmann writes as null; a huge finite number
      // keeps the value a number.
      return std::isfinite(d) ? json(d) : json(1e308);
    }
    case 5: return json(double(std::int64_t(in.next64())) * 1e-3);
    case 6: {
      static const char* const kTexts[] = {"open", "closed", "merged", "READY", "ERROR", "INITIALIZING", "completed",
                                           "success", "dir", "ipo", "balance", "usd", "jpy", "paid", "https://x.dev",
                                           "file:///etc/passwd", "2024-03-05T10:00:00+02:00", "20240305T100000",
                                           "", "\n\r\n", "a_b-c", "Somewhat_Bullish"};
      return json(kTexts[in.next() % (sizeof kTexts / sizeof kTexts[0])]);
    }
    case 7: {
      // Long text of whole characters (the writer takes valid UTF-8 only).
      static const char* const kPieces[] = {"a", "Z", "7", " ", "\n", "\r\n", "\t", "\u00E9", "\u2014", "\U0001F600", "_", "-"};
      // Up to 255 * 64 + 255 = 16575 pieces. The loop has no done() test, so a few bytes are
      // enough for a long text: 2 and 5 ask for 133 pieces, and once the input is spent each
      // further piece is "a".
      const std::size_t n = std::size_t(in.next()) * 64 + in.next();
      std::string s;
      for (std::size_t i = 0; i < n; ++i) s += kPieces[in.next() % (sizeof kPieces / sizeof kPieces[0])];
      return json(s);
    }
    case 8: case 9: {
      json a = json::array();
      const int n = in.next() % 6;
      for (int i = 0; i < n && !in.done(); ++i) a.push_back(random_value(in, depth + 1));
      return a;
    }
    case 10: return random_object(in, depth);
    default: {
      // A deep chain of arrays.
      json v = json::array();
      // The chain counts against the same limit as drawn nesting: at depth 120 at most 5 wraps go
      // round the first array, 6 levels inside the 120 containers already open. The early return
      // keeps 125 - depth from going negative.
      const int levels = std::min(int(in.next()) % 127, 125 - depth);
      for (int i = 0; i < levels; ++i) v = json::array({v});
      return v;
    }
  }
}

bool finite(drav::ui::Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Aborts on the first shape with a NaN or infinite coordinate. A shape type with no branch here
// leaves ok true, so a new type needs its own branch to be checked.
void check(const drav::ui::RecordingPainter& rec) {
  using namespace drav::ui;
  for (const Shape& s : rec.shapes()) {
    bool ok = true;
    if (const auto* l = std::get_if<LineShape>(&s)) ok = finite(l->a) && finite(l->b);
    else if (const auto* p = std::get_if<PolylineShape>(&s)) for (auto v : p->points) ok = ok && finite(v);
    else if (const auto* c = std::get_if<CircleShape>(&s)) ok = finite(c->center) && std::isfinite(c->radius);
    else if (const auto* r = std::get_if<RectShape>(&s)) ok = finite(r->rect.min) && finite(r->rect.max);
    else if (const auto* g = std::get_if<PolygonShape>(&s)) for (auto v : g->points) ok = ok && finite(v);
    else if (const auto* t = std::get_if<TextShape>(&s)) ok = finite(t->anchor);
    if (!ok) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made on the first input and kept until the process ends, so state in the harness carries from
  // one input to the next.
  static drav::test::UiHarness* harness = new drav::test::UiHarness();
  Bytes in{data, size};
  const auto kinds = drav::cards::card_kinds();
  json result = random_object(in, 0);
  // Set after the random members so that it replaces any "kind" drawn among them; the draw below
  // must succeed, which calls for a known kind. An empty input gives an object holding just the
  // table's first kind.
  result["kind"] = std::string(kinds[in.next() % kinds.size()]);
  const std::string text = result.dump();
  drav::ui::RecordingPainter rec;
  const std::uint64_t id = in.next();
  harness->run(1, [&] {
    drav::ui::set_theme_mode(std::uint8_t(size & 1));
    if (!drav::cards::draw_connector_card(id, text, &rec)) std::abort();
  });
  check(rec);
  return 0;
}
