/*
 * Checks the Vercel helpers for state pills, links, build facts and log subtitles, then the cards
 * that use such texts. Most cards come from named fixtures through draw_fixture; the last test
 * instead builds its JSON from a table and passes it to draw_card, so that each row can vary the
 * verification flag and records. Dates and durations are computed against a fixed clock, which
 * keeps the expected strings the same on any day.
 */
#include <gtest/gtest.h>

#include "agent/ui/connector_cards/vercel_cards.h"
#include "card_test_support.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav;
using namespace drav::cards;
using drav::cards::samples::draw_card;
using drav::cards::samples::draw_fixture;

TEST(VercelCards, StatePills) {
  ui::set_theme_mode(0);
  // States are matched in upper case only: "READY" is green, while "ready" falls through to grey
  // with the same label. Two known states are reworded, INITIALIZING to "starting" and CANCELED to
  // "cancelled". An unknown state is lowered but keeps its underscore, as in "weird_state".
  struct Case {
    const char* state;
    const char* text;
    ui::Rgba colour;
  } cases[] = {{"", "\u2014", ui::rgb(155, 155, 155)},      {"READY", "ready", ui::rgb(180, 250, 114)},
               {"ERROR", "error", ui::rgb(224, 85, 85)},     {"QUEUED", "queued", ui::rgb(129, 147, 255)},
               {"BUILDING", "building", ui::rgb(129, 147, 255)}, {"INITIALIZING", "starting", ui::rgb(129, 147, 255)},
               {"DELETED", "deleted", ui::rgb(155, 155, 155)}, {"CANCELED", "cancelled", ui::rgb(155, 155, 155)},
               {"ready", "ready", ui::rgb(155, 155, 155)},     {"Weird_State", "weird_state", ui::rgb(155, 155, 155)}};
  for (const Case& c : cases) EXPECT_EQ(vercel_state_pill(c.state), (Badge{c.text, c.colour})) << c.state;
}

TEST(VercelCards, DeploymentLinksAndFacts) {
  EXPECT_EQ(deployment_link("web.vercel.app"), "https://web.vercel.app");
  EXPECT_EQ(deployment_link("http://x.dev"), "http://x.dev");
  EXPECT_EQ(deployment_link(""), "");
  const auto& clock = drav::cards::samples::fixed_clock();
  // The times are in seconds since 1970: 163 - 100 = 63, shown as 1m 3s.
  EXPECT_EQ(deployment_facts(json::Value::parse(R"({"created_at":100,"ready_at":163})"), clock),
            "1 Jan 1970 \u00B7 built in 1m 3s");
  // Ready before created (150 < 200) would give a negative build time, so that part is left out
  // while creator and date remain.
  EXPECT_EQ(deployment_facts(json::Value::parse(R"({"created_at":200,"ready_at":150,"creator":"o"})"), clock),
            "o \u00B7 1 Jan 1970");
  // With no facts there is no separator either, just an empty string.
  EXPECT_EQ(deployment_facts(json::Value::parse(R"({})"), clock), "");
  EXPECT_EQ(build_log_subtitle(130, 0), "130 lines");
  // The error count may arrive as a fraction and is cut, not rounded: 2.7 reads as 2. A count of
  // zero drops the error part altogether.
  EXPECT_EQ(build_log_subtitle(5, 2.7), "5 lines \u00B7 2 errors");
}

TEST(VercelCards, DeploymentDetail) {
  const auto d = draw_fixture("vc.deployment.json");
  EXPECT_TRUE(d.has("Deployment"));
  EXPECT_TRUE(d.has("dpl_1"));
  EXPECT_TRUE(d.has("starting"));
  EXPECT_TRUE(d.has("octo \u00B7 1 Jan 1970 \u00B7 built in 1m 3s"));
  EXPECT_TRUE(d.has("a5.acme.dev"));
  // The list of aliases is cut between a5 and a6, so a deployment with many aliases doesn't
  // stretch the card.
  EXPECT_FALSE(d.has("a6.acme.dev"));
  EXPECT_TRUE(d.has("Open in Vercel"));
  const auto err = d.text("Build failed: exit 1");
  // The text must be found before its colour is read through err below.
  ASSERT_TRUE(err);
  EXPECT_EQ(err->color, ui::rgb(224, 85, 85));
  // The box behind the message is the same red at alpha 31, found as the frame around that text.
  EXPECT_EQ(d.frame_of("Build failed: exit 1")->fill, (ui::Rgba{224, 85, 85, 31}));
  EXPECT_TRUE(draw_fixture("vc.deployment.created.json").has("Deploying"));
}

TEST(VercelCards, BuildLogShowsTheLastHundredTwentyLines) {
  const auto d = draw_fixture("vc.logs.json");
  EXPECT_TRUE(d.has("130 lines"));
  EXPECT_TRUE(d.has("\u2026 10 earlier lines"));
  // With 130 lines and room for 120, the first ten are dropped and log 11 is the first one kept.
  // Since log 100 is among those kept, this check relies on has() comparing whole texts.
  EXPECT_FALSE(d.has("log 10"));
  EXPECT_TRUE(d.has("log 130"));
  // Three neighbouring lines show the three tones: normal, error in red and dimmed.
  EXPECT_EQ(d.text("log 11")->color, ui::rgb(230, 230, 230));
  EXPECT_EQ(d.text("log 12")->color, ui::rgb(224, 85, 85));
  EXPECT_EQ(d.text("log 13")->color, ui::rgb(162, 162, 162));
  // The count is of the lines the card received, 130, not of the 120 it draws.
  EXPECT_TRUE(d.has("Showing 130 of 500"));
  const auto full = draw_fixture("vc.logs.120.json");
  EXPECT_TRUE(full.has("120 lines \u00B7 3 errors"));
  EXPECT_TRUE(full.has("log 1"));
  // At exactly 120 lines nothing is dropped, so no text may mention earlier lines, whatever its
  // number.
  for (const auto& t : full.texts()) EXPECT_EQ(t.find("earlier"), std::string::npos);
}

TEST(VercelCards, VariablesNeverShowValues) {
  const auto empty = draw_fixture("vc.env.empty.json");
  // index() gives a text's place in the drawing order, so this puts the note about values below
  // the empty line.
  EXPECT_LT(empty.index("No variables."), empty.index("Values are never shown or read back."));
  const auto d = draw_fixture("vc.env.json");
  EXPECT_FALSE(d.has("No variables."));
  EXPECT_TRUE(d.has("Values are never shown or read back."));
  EXPECT_EQ(d.text("plain")->color, ui::rgb(155, 155, 155));
  EXPECT_EQ(d.text("encrypted")->color, ui::rgb(129, 147, 255));
  EXPECT_EQ(d.text("API_URL")->font, ui::monospace_font(12.0f));
  EXPECT_TRUE(d.has("NOTYPE"));
  const auto set = draw_fixture("vc.env_set.json");
  EXPECT_TRUE(set.has("saved"));
  EXPECT_TRUE(set.has("The value was sent to Vercel and is not shown here."));
}

TEST(VercelCards, ProjectsDomainsAliasesAndEmptyLists) {
  const auto p = draw_fixture("vc.project.json");
  EXPECT_TRUE(p.has("web.acme.dev"));
  EXPECT_TRUE(p.has("2024-03-05"));
  EXPECT_TRUE(p.has("updated 3 h ago"));
  EXPECT_TRUE(p.has("Latest deployments"));
  EXPECT_FALSE(p.has("BUILD COMMAND"));  // empty value leaves the grid
  const auto domains = draw_fixture("vc.domains.json");
  EXPECT_TRUE(domains.has("\u2192 www.acme.dev"));
  EXPECT_EQ(domains.text("unverified")->color, ui::rgb(244, 114, 182));
  EXPECT_TRUE(draw_fixture("vc.domain_added.json").has("TXT _vercel.acme.dev \u2192 vc-domain-verify=abc"));
  EXPECT_TRUE(draw_fixture("vc.domain_added.json").has("needs DNS verification"));
  // The teams list ends after its zero count: unlike the variables card, it has no line saying
  // that it is empty.
  EXPECT_EQ(draw_fixture("vc.teams.json").texts(), (std::vector<std::string>{"Teams", "0"}));
  const auto deps = draw_fixture("vc.deployments.json");
  // Grey is also what vercel_state_pill gives for "ready" in lower case; the upper-case state
  // would be green.
  EXPECT_EQ(deps.text("ready")->color, ui::rgb(155, 155, 155));
  EXPECT_TRUE(deps.has("error"));
  EXPECT_TRUE(deps.has("something"));
  EXPECT_TRUE(deps.has("web"));
  EXPECT_TRUE(draw_fixture("vc.aliases.json").has("2"));
  EXPECT_TRUE(draw_fixture("vc.promoted.json").has("promoted"));
}

// The added domain's records: each line is the record's type, domain and value around the
// arrow, a part that is missing or not a string left empty; records join with line feeds.
TEST(VercelCards, AddedDomainShowsItsVerificationLines) {
  // The flag and the records are raw JSON, pasted unquoted into the card. Only true gives the
  // "verified" pill, and null counts as not verified. In the second row type and domain are both
  // missing, so the line starts with the two spaces that would have followed them.
  struct Case {
    const char* verified;
    const char* records;
    const char* pill;
    const char* box;  // nullptr: no records box
  } cases[] = {
      {"true", R"([{"type":"TXT","domain":"d","value":"v"}])", "verified", "TXT d \u2192 v"},
      {"false", R"([{"value":"v"}])", "needs DNS verification", "  \u2192 v"},
      {"null", R"([{"type":7,"domain":"d","value":["v"]}])", "needs DNS verification", " d \u2192 "},
      {"true", R"([{"type":"TXT","domain":"a","value":"x"},{"type":"CNAME","domain":"b","value":"y"}])", "verified",
       "TXT a \u2192 x\nCNAME b \u2192 y"},
      {"true", "[]", "verified", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    const std::string card = std::string(R"({"kind":"vc.domain_added","project":"web","name":"new.acme.dev","verified":)") +
                             c.verified + R"(,"verification":)" + c.records + "}";
    const auto drawn = draw_card(card);
    // If no card was drawn, the text checks below would say nothing useful, so the row stops the
    // test here.
    ASSERT_TRUE(drawn.drawn);
    EXPECT_TRUE(drawn.has("new.acme.dev"));
    EXPECT_TRUE(drawn.has(c.pill));
    if (c.box) EXPECT_TRUE(drawn.has(c.box)) << ::testing::PrintToString(drawn.texts());
    else EXPECT_EQ(drawn.index("\u2192"), -1);
  }
}

}  // namespace
