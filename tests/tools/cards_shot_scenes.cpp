// Scenes of ui-shot with connector cards: "cards-kit" (widgets), "cards-github",
// "cards-vercel", "cards-market", "cards-stripe" and "cards-shopify" (fixture results).
#include <imgui.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "agent/ui/connector_cards/card_kit.h"
#include "agent/ui/connector_cards/connector_card.h"
#include "agent/ui/connector_cards/sparkline.h"
#include "cards_shot_scenes.h"
#include "drav/core/clock.h"
#include "ui_shot.h"

namespace {

using namespace drav;

// The fixtures' times lie around 2024-05-01T12:00:00Z.
core::ManualClock& shot_clock() {
  // A function-local static is built once, so the address handed to each card stays valid for the
  // whole run. 1714564800 seconds after the Unix epoch is noon UTC on 2024-05-01; nothing here
  // moves the clock on, which keeps texts that depend on the time the same from run to run.
  static core::ManualClock clock(std::chrono::steady_clock::time_point{},
                                 std::chrono::system_clock::time_point{std::chrono::seconds(1714564800)});
  return clock;
}

// The kind is the file's stem: "gh.pulls" reads gh.pulls.json from the fixture directory. A file
// that can't be opened gives an empty string, not an error, and the card is then drawn from that
// empty text.
std::string read_fixture(const std::string& kind) {
  std::ifstream in(std::string(DRAV_CARD_FIXTURE_DIR) + "/" + kind + ".json");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Cards in three columns, each a child region as a transcript's tool card would be.
void card_columns(const std::vector<std::vector<std::string>>& columns) {
  // The 16 points are the two 8-point gaps between three columns: 1216 points available gives 400
  // to each. A fourth column would run past the right edge.
  const float w = (ImGui::GetContentRegionAvail().x - 16.0f) / 3.0f;
  // Counts on across the columns, so no two cards of a scene share an id; the GitHub scene uses 1
  // to 11.
  std::uint64_t id = 1;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c) ImGui::SameLine(0, 8.0f);
    ImGui::BeginChild(ImGui::GetID(static_cast<const void*>(&columns[c])), ImVec2(w, 0), false, ImGuiWindowFlags_NoScrollbar);
    for (const std::string& kind : columns[c]) {
      const std::string text = read_fixture(kind);
      cards::draw_connector_card(id++, text, nullptr, &shot_clock());
      ImGui::Dummy(ImVec2(0, 10));
    }
    // ImGui wants EndChild after every BeginChild, whatever BeginChild returned.
    ImGui::EndChild();
  }
}

// Draws the widgets directly rather than from a fixture, and places two marks around the first
// pill for the pixel check.
void kit(shot::ShotContext& ctx) {
  cards::CardUi ui(1, nullptr, &shot_clock());
  // Stays in force for every widget below until the matching pop at the end; an early return
  // between them would leave ImGui's style stack unbalanced.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 4));
  cards::card_header(ui, "stripe", "Card kit", "every widget");
  // Must be read before the pill is drawn, because drawing moves the cursor on and both marks are
  // measured from the pill's starting corner.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  cards::card_tone_pill(ui, "ready", cards::card_positive());
  // Inside the pill, left of its text: the blended fill.
  ctx.mark("pill", at.x + 3.0f, at.y + 9.0f);
  // Three points to the left of the pill's start, on the plain background, at the same height as
  // the mark inside it.
  ctx.mark("beside", at.x - 3.0f, at.y + 9.0f);
  {
    // The braces end the row object's lifetime before the divider is drawn.
    cards::CardRow row(ui);
    cards::card_chip(ui, "chip");
    cards::card_code_chip(ui, "abc1234");
    cards::card_tone_pill(ui, "failed", cards::card_negative());
    cards::card_tone_pill(ui, "queued", cards::card_accent());
    cards::card_label(ui, "a label");
    cards::card_value(ui, "a value");
    cards::card_link(ui, "a link", "https://example.com", ui::proportional_font(11.5f));
  }
  cards::card_divider(ui);
  const std::vector<cards::CardStat> stats = {{"open", "1.00"}, {"high", "2.00"}, {"low", "null"},
                                              {"volume", "12.35M"}, {"beta", "0.70"}};
  cards::card_stat_grid(ui, stats, 3);
  cards::card_diff_box(ui, "diff --git a/x b/x\n@@ -1 +1 @@\n-old\n+new\n context\n", 10);
  const double values[] = {3, 4, 3.5, 5, 6, 5.5, 7};
  cards::draw_sparkline(ui, 1, values, 72.0f);
  cards::card_showing_line(ui, 20, 1234.0);
  ImGui::PopStyleVar();
}

void github(shot::ShotContext&) {
  // Each inner list is one column, read from top to bottom, and each name needs a fixture file
  // with that stem.
  card_columns({{"gh.pulls", "gh.pull", "gh.runs"},
                {"gh.repo", "gh.tree", "gh.issues", "gh.commit"},
                {"gh.diff", "gh.releases", "gh.pushed", "gh.merged"}});
}
void vercel(shot::ShotContext&) {
  card_columns({{"vc.deployments", "vc.deployment"}, {"vc.logs"}, {"vc.project", "vc.env", "vc.domains", "vc.aliases"}});
}
void market(shot::ShotContext&) {
  card_columns({{"av.quote", "av.series", "av.indicator"},
                {"av.overview", "av.movers", "av.fx_rate"},
                {"av.earnings", "av.financials", "av.news"}});
}
void stripe(shot::ShotContext&) {
  card_columns({{"st.charges"}, {"st.balance", "st.customer", "st.subscriptions", "st.price"},
                {"st.invoices", "st.payment_link", "st.balance_transactions", "st.disputes"}});
}
void shopify(shot::ShotContext&) {
  card_columns({{"sh.products", "sh.product"}, {"sh.order", "sh.orders"}, {"sh.customer", "sh.shop", "sh.count"}});
}

}  // namespace

// The scenes exist only once this has been called, so it has to run before a scene is looked up by
// name.
void register_card_scenes() {
  shot::register_scene("cards-kit", kit);
  shot::register_scene("cards-github", github);
  shot::register_scene("cards-vercel", vercel);
  shot::register_scene("cards-market", market);
  shot::register_scene("cards-stripe", stripe);
  shot::register_scene("cards-shopify", shopify);
}
