/*
 * Pins the model table and what is derived from it: the entries with their reasoning levels, the
 * menu rows, the ids, the matching and the listing classes. The tests read MODEL_SPECS directly or
 * look a row up by id, then follow it through reasoning_levels_for and build_model_menu_rows to
 * what a user can pick. Many expectations are exact totals over the whole table, so adding,
 * retiring or regrouping one row usually means changing several of them together. The tests change
 * no shared table and can run in any order.
 */
#include "agent/state/model_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace drav::agent {
namespace {

// An unknown id records a failure and then yields row 0, so the caller goes on with the first
// row's data and its later failures are only consequences. EXPECT is used because ASSERT cannot
// leave a function that returns a reference.
const ModelSpec& row(std::string_view id) {
  auto i = model_choice_index(id);
  EXPECT_TRUE(i) << id;
  return MODEL_SPECS[i.value_or(0)];
}

// Collects the labels of one row's entries in list order. The tag is tested first because
// catalogue_row() on an automatic choice ends the program, as the death test below shows.
std::vector<std::string> labels_for(std::string_view id, bool listed_only) {
  std::vector<std::string> out;
  for (const auto& e : reasoning_levels_for(listed_only))
    if (e.choice.tag == ModelChoice::Catalogue && e.choice.catalogue_row().id == id) out.push_back(e.label);
  return out;
}

TEST(ModelCatalogue, RowsAreUniqueAndKeepTheirPlaces) {
  ASSERT_EQ(MODEL_SPECS.size(), 172u);
  std::set<std::string_view> ids, labels;
  for (const auto& r : MODEL_SPECS) {
    ids.insert(r.id);
    labels.insert(r.label);
    EXPECT_LE(r.provider_group, 10) << r.id;
    EXPECT_LE(r.provider_mark, 10) << r.id;
    for (float score : {r.intelligence, r.speed, r.cost}) {
      EXPECT_GE(score, 0.0f) << r.id;
      EXPECT_LE(score, 1.0f) << r.id;
    }
    EXPECT_GT(r.context_window, 0u) << r.id;
  }
  // A set drops duplicates, so a size equal to the row count proves that no id, and below no
  // label, occurs twice.
  EXPECT_EQ(ids.size(), 172u);
  EXPECT_EQ(labels.size(), 172u);
  EXPECT_EQ(MODEL_SPECS[0].id, "claude-5-sonnet");
  // Checking a place in the middle as well as both ends catches a row inserted in one half and
  // removed from the other, which leaves the total at 172.
  EXPECT_EQ(MODEL_SPECS[28].id, "o3");
  EXPECT_EQ(MODEL_SPECS[171].id, "zyphra/zamba2-7b-instruct");
  EXPECT_EQ(MODEL_SPECS[171].label, "zamba2 7b (nvidia)");
}

TEST(ModelCatalogue, ColumnsOfTheTellingRows) {
  struct Case {
    std::string_view id;
    float intelligence, speed, cost;
  };
  const Case cases[] = {
      {"claude-5-sonnet", 0.9f, 0.66f, 0.55f},   {"claude-sonnet-5-5", 0.97f, 0.66f, 0.55f},
      {"claude-haiku-4-5", 0.8f, 0.66f, 0.4f},   {"gpt-5.6-terra", 0.97f, 0.58f, 0.55f},
      {"gpt-5.6-luna", 0.9f, 0.66f, 0.12f},      {"gpt-5.5", 0.97f, 0.58f, 0.75f},
      {"gpt-5.4-nano", 0.55f, 0.92f, 0.12f},     {"gemini-3.8-flash", 0.9f, 0.92f, 0.4f},
      {"gpt-oss-120b", 0.9f, 0.92f, 0.12f},      {"deepseek-flash", 0.68f, 0.92f, 0.18f},
      {"glm-5v-turbo", 0.9f, 0.8f, 0.4f},        {"minimax-m3", 0.9f, 0.92f, 0.25f},
      {"zyphra/zamba2-7b-instruct", 0.55f, 0.92f, 0.55f},
  };
  for (const auto& c : cases) {
    const auto& r = row(c.id);
    // Exact float comparison is sound here as long as the table stores these same literals; a
    // score worked out by arithmetic could differ in its last bit.
    EXPECT_EQ(r.intelligence, c.intelligence) << c.id;
    EXPECT_EQ(r.speed, c.speed) << c.id;
    EXPECT_EQ(r.cost, c.cost) << c.id;
  }
  // Every score comes from its set of values.
  const std::set<float> intel{0.55f, 0.68f, 0.8f, 0.9f, 0.97f}, speed{0.58f, 0.66f, 0.8f, 0.92f},
      cost{0.12f, 0.18f, 0.25f, 0.4f, 0.55f, 0.75f};
  for (const auto& r : MODEL_SPECS) {
    EXPECT_TRUE(intel.count(r.intelligence)) << r.id;
    EXPECT_TRUE(speed.count(r.speed)) << r.id;
    EXPECT_TRUE(cost.count(r.cost)) << r.id;
  }
  EXPECT_EQ(row("claude-sonnet-4-6").cost_figures, (std::array<double, 2>{0.3, 1.5}));
  EXPECT_EQ(row("gpt-5-nano").cost_figures, (std::array<double, 2>{0.005, 0.04}));

  // Compare digits with care: 1047576 and 1048576 are two separate values, 1000 apart, and both
  // are expected.
  const std::pair<std::string_view, std::uint32_t> windows[] = {
      {"claude-5-sonnet", 1000000}, {"claude-sonnet-5-5", 1000000}, {"claude-haiku-4-5", 200000},
      {"o3", 200000},               {"gpt-5.6-terra", 1050000},     {"gpt-6.1-sol", 1050000},
      {"gpt-5.4", 400000},          {"gpt-5-codex", 400000},        {"gpt-4.1-nano", 1047576},
      {"gpt-4o-mini", 128000},      {"gemini-2.5-pro", 1048576},    {"gpt-oss-20b", 131072},
      {"nvidia/mistral-nemo-minitron-8b-8k-instruct", 8192},
  };
  for (auto [id, w] : windows) EXPECT_EQ(row(id).context_window, w) << id;
}

TEST(ModelCatalogue, GroupsMarksReasoningAndDocuments) {
  // Each entry gives id, group and mark. The two numbers are independent: qwen3.8-27b and
  // qwen3.8-max share mark 6 but sit in groups 3 and 9, while group 10 holds rows with many
  // different marks.
  const std::tuple<std::string_view, int, int> gm[] = {
      {"claude-haiku-4-5", 0, 0},     {"gpt-5.6-terra", 1, 1},      {"o3-mini", 1, 1},
      {"gemma-4-26b-a4b-it", 2, 2},   {"qwen3.8-27b", 3, 6},        {"deepseek-v4-pro", 4, 3},
      {"kimi-k2.6", 5, 5},            {"glm-4.5-air", 6, 7},        {"grok-build-0.1", 7, 8},
      {"minimax-m2", 8, 9},           {"qwen3.8-max", 9, 6},        {"qwen3.8-2.4t-a95b", 9, 6},
      {"nvidia/nemotron-3.5-lightning-30b-a3b", 10, 10},            {"moonshotai/kimi-k3", 10, 5},
      {"deepseek-ai/deepseek-coder-6.7b-instruct", 10, 3},          {"minimaxai/minimax-m3", 10, 9},
      {"openai/gpt-oss-20b", 10, 1},  {"google/codegemma-7b", 10, 2}, {"meta/llama2-70b", 10, 4},
      {"ibm/granite-8b-code-instruct", 10, 10},
  };
  for (auto [id, g, m] : gm) {
    EXPECT_EQ(row(id).provider_group, g) << id;
    EXPECT_EQ(row(id).provider_mark, m) << id;
  }
  const std::set<std::string_view> reasoning{"gpt-5.6-terra", "gpt-5.6-luna", "gpt-6.1-sol", "gpt-5.3-codex",
                                             "gpt-5.2-codex", "gpt-5.1-codex-max", "gpt-5.1-codex",
                                             "gpt-5.1-codex-mini", "gpt-5-codex", "o3", "o4-mini", "o3-mini",
                                             "grok-4.5", "grok-4.3"};
  int documents = 0;
  for (const auto& r : MODEL_SPECS) {
    // Works in both directions: a row flagged but absent from the set fails, and so does a row in
    // the set without the flag.
    EXPECT_EQ(r.reasoning, reasoning.count(r.id) == 1) << r.id;
    documents += r.documents;
  }
  // Groups 0 to 2 hold 5 + 26 + 13 rows; o3-mini reads no documents.
  EXPECT_EQ(documents, 43);
  EXPECT_FALSE(row("o3-mini").documents);
  EXPECT_TRUE(row("gemma-4-31b-it").documents);
  EXPECT_FALSE(row("gpt-oss-120b").documents);
}

TEST(ModelChoices, EntryCountsAndTheAutomaticModesFirst) {
  const auto listed = reasoning_levels_for(true);
  // The four modes lead this list too. The order check below therefore starts at 5, making its
  // first pair entries 4 and 5, since asking a mode for its catalogue row would end the program.
  // It allows equal labels because the levels of one row share that row's label.
  const auto all = reasoning_levels_for(false);
  EXPECT_EQ(listed.size(), 112u);
  // The total fits 4 modes, 158 rows without levels at one entry each, and 58 entries from the 14
  // reasoning rows.
  EXPECT_EQ(all.size(), 220u);
  const char* autos[] = {"auto (balanced)", "auto (cost-efficient)", "auto (genius)", "auto (open-weights)"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(listed[i].label, autos[i]);
    EXPECT_EQ(listed[i].choice.tag, ModelChoice::Auto);
    EXPECT_EQ(auto_mode_label(i), autos[i]);
  }
  // Byte order of labels after the modes.
  for (std::size_t i = 5; i < all.size(); ++i)
    EXPECT_LE(all[i - 1].choice.catalogue_row().label, all[i].choice.catalogue_row().label) << i;
  std::set<std::string> seen;
  // insert reports false in second for a label already present, so the failure names the repeated
  // label.
  for (const auto& e : all) EXPECT_TRUE(seen.insert(e.label).second) << e.label;
  EXPECT_EQ(model_menu_entries(true), listed);
  EXPECT_EQ(model_menu_entries(false), all);
}

TEST(ModelChoices, LevelsPerRow) {
  // The word "reasoning" appears in the first three suffixes but not in "(high)" and "(xhigh)";
  // the expected text keeps that difference.
  EXPECT_EQ(labels_for("gpt-5.6-luna", true),
            (std::vector<std::string>{"gpt-5.6 luna (no reasoning)", "gpt-5.6 luna (low reasoning)",
                                      "gpt-5.6 luna (medium reasoning)", "gpt-5.6 luna (high)",
                                      "gpt-5.6 luna (xhigh)"}));
  // A row without reasoning levels gives a single entry whose label has no suffix.
  EXPECT_EQ(labels_for("gpt-5.5", true), (std::vector<std::string>{"gpt-5.5"}));
  EXPECT_EQ(labels_for("grok-4.5", true).size(), 4u);
  EXPECT_EQ(labels_for("o3", true), (std::vector<std::string>{"o3 (low reasoning)", "o3 (medium reasoning)",
                                                               "o3 (high)", "o3 (xhigh)"}));
  EXPECT_EQ(labels_for("gpt-5.6-terra", true).front(), "gpt-5.6 terra (no reasoning)");
  // Retired rows stay in the full list.
  EXPECT_TRUE(labels_for("gpt-5-codex", true).empty());
  EXPECT_EQ(labels_for("gpt-5-codex", false).size(), 4u);
  // An unrecognised level gets the label of the highest one, not an empty string.
  EXPECT_EQ(reasoning_level_label("unknown"), "xhigh");
}

TEST(ModelChoices, ListedEntriesLeaveOutHiddenRetiredAndDashScope) {
  std::set<std::string_view> ids;
  // The set folds the several levels of one row into a single id, so the counts below are 0 or 1.
  for (const auto& e : reasoning_levels_for(true))
    if (e.choice.tag == ModelChoice::Catalogue) ids.insert(e.choice.catalogue_row().id);
  for (auto id : ids) {
    EXPECT_EQ(id.find('/'), std::string_view::npos) << id;
    EXPECT_EQ(row(id).provider_group == 10, false) << id;
  }
  for (auto id : {"gpt-5-codex", "gpt-5.2-codex", "gpt-5.1-codex", "gpt-5.1-codex-max", "gpt-5.1-codex-mini",
                  "qwen3-coder-plus", "qwen-coder-plus", "qwen3.8-27b-dashscope", "qwen3.8-2.4t-a95b"})
    EXPECT_EQ(ids.count(id), 0u) << id;
  // These are close neighbours of ids left out above, such as qwen3.8-27b beside
  // qwen3.8-27b-dashscope, so a rule that matched by prefix would fail here.
  for (auto id : {"qwen3.8-max", "qwen3.7-plus", "qwen3.8-27b", "gpt-5.3-codex"}) EXPECT_EQ(ids.count(id), 1u) << id;
}

TEST(ModelChoices, MenuRowsFilterAndMarkThePresentChoice) {
  struct Case {
    std::string_view search;
    std::size_t rows;
  };
  // The search is trimmed and ignores case: three spaces act like an empty search and keep all 112
  // rows, and "HIGH" finds the same 22 as " high ". It is a substring match, so "(xhigh)" entries
  // count too.
  for (const auto& c : {Case{"", 112}, Case{"   ", 112}, Case{"HIGH", 22}, Case{" high ", 22}, Case{"zzz", 0}}) {
    EXPECT_EQ(build_model_menu_rows(c.search, "auto", "responsive", std::nullopt).size(), c.rows) << c.search;
  }
  for (const auto& r : build_model_menu_rows("HIGH", "", "", std::nullopt))
    EXPECT_TRUE(r.label.find("high") != std::string::npos) << r.label;

  // Returns the labels of all marked rows, so an expected list of one also proves that no second
  // row is marked.
  auto current = [](std::string_view model, std::string_view mode, std::optional<std::string_view> level) {
    std::vector<std::string> out;
    for (const auto& r : build_model_menu_rows("", model, mode, level))
      if (r.current) out.push_back(r.label);
    return out;
  };
  EXPECT_EQ(current("auto", "genius", std::nullopt), (std::vector<std::string>{"auto (genius)"}));
  // With no level set nothing is marked, because the menu offers o3 only with a level.
  EXPECT_TRUE(current("o3", "", std::nullopt).empty());
  // The mode is ignored once a named model is chosen; only the model and its level decide.
  EXPECT_EQ(current("o3", "genius", "high"), (std::vector<std::string>{"o3 (high)"}));
  EXPECT_EQ(current("gpt-5.5", "", std::nullopt), (std::vector<std::string>{"gpt-5.5"}));
  // A level set for a row that has none prevents the match, so no row is marked.
  EXPECT_TRUE(current("gpt-5.5", "", "high").empty());
  EXPECT_TRUE(current("auto", "balanced", std::nullopt).empty());  // the mode's id is responsive

  const auto rows = build_model_menu_rows("sonnet 4.6", "", "", std::nullopt);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].mark, 0);
  // 255 is the mark of an automatic mode, outside the 0 to 10 that table rows use. at() throws on
  // an empty result, which the test reports as a failure.
  EXPECT_EQ(build_model_menu_rows("auto (genius)", "", "", std::nullopt).at(0).mark, 255);
}

TEST(ModelChoices, IdsAndMatching) {
  // The id differs from the label: mode 0 is shown as "auto (balanced)" but is written as
  // responsive.
  EXPECT_EQ(ModelChoice::automatic(0).model_id(), "auto:responsive");
  EXPECT_EQ(ModelChoice::automatic(2).model_id(), "auto:genius");
  const auto o3 = *model_choice_index("o3");
  EXPECT_EQ(ModelChoice::row(o3, "high").model_id(), "o3:high");
  EXPECT_EQ(ModelChoice::row(o3).model_id(), "o3");
  // For a table row the mode plays no part, while the level must agree exactly, including both
  // being absent. For an automatic choice it is the reverse: the mode decides and the level "high"
  // is ignored.
  EXPECT_TRUE(ModelChoice::row(o3).matches("o3", "genius", std::nullopt));
  EXPECT_FALSE(ModelChoice::row(o3).matches("o3", "", "high"));
  EXPECT_FALSE(ModelChoice::row(o3, "low").matches("o3", "", "high"));
  EXPECT_FALSE(ModelChoice::row(o3).matches("O3", "", std::nullopt));
  EXPECT_TRUE(ModelChoice::automatic(3).matches("auto", "open-weights", "high"));
  // Matching neither trims nor folds case, unlike the menu search, so "auto " and "O3" fail.
  EXPECT_FALSE(ModelChoice::automatic(3).matches("auto ", "open-weights", std::nullopt));
}

TEST(ModelChoicesDeathTest, AnIndexOutsideItsTableStopsTheProgram) {
  // In this style the child process runs the test binary afresh up to the death statement instead
  // of continuing from a bare fork, which matters if other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 172 is the first index past the table, whose last row is 171; likewise 4 follows the last
  // mode, 3.
  EXPECT_DEATH(ModelChoice::row(172), "model choice out of range");
  EXPECT_DEATH(auto_mode_label(4), "model choice out of range");
  // Here the index is valid; what stops the program is asking an automatic choice for a table row.
  EXPECT_DEATH((void)ModelChoice::automatic(1).catalogue_row(), "model choice out of range");
}

TEST(ModelListing, ClassesFirstRuleWins) {
  const std::pair<std::string_view, int> cases[] = {
      {"nvidia/nemotron-3-super-120b-a12b", 0}, {"google/gemma-2b", 0},  {"gpt-5-codex", 2},
      {"gpt-5.1-codex-mini", 2},                {"gpt-5.3-codex", 255},  {"qwen3-coder-plus", 1},
      {"qwen-coder-plus", 1},                   {"qwen3.8-2.4t-a95b", 1}, {"qwen3.8-27b", 255},
      {"qwen3.8-flash", 255},                   {"claude-5-sonnet", 255},
  };
  for (auto [id, cls] : cases) {
    EXPECT_EQ(model_listing(row(id)), cls) << id;
    // 255 is the one class that the picker offers; 0, 1 and 2 are each left out.
    EXPECT_EQ(offered_in_spawn_picker(row(id)), cls == 255) << id;
  }
  // Exact comparison, and the group test comes first.
  ModelSpec catalogue_row = row("qwen3-coder-plus");
  // catalogue_row is a copy, so these edits leave the table alone. Without its "-plus" the id
  // matches no rule and falls through to 255.
  catalogue_row.id = "qwen3-coder";
  EXPECT_EQ(model_listing(catalogue_row), 255);
  catalogue_row = row("gpt-5-codex");
  // The same id was class 2 in its own group; moved to group 10 it becomes 0, which shows that the
  // group is tested before the ids.
  catalogue_row.provider_group = 10;
  EXPECT_EQ(model_listing(catalogue_row), 0);
  // An id that no table row has is still class 0, so for group 10 the group alone decides.
  catalogue_row.id = "gpt-9-retired-synthetic";
  EXPECT_EQ(model_listing(catalogue_row), 0);
  EXPECT_FALSE(offered_in_spawn_picker(catalogue_row));
  int dashscope = 0;
  // Each comparison adds 1 or 0, giving the number of class 1 rows in the whole table.
  for (const auto& r : MODEL_SPECS) dashscope += model_listing(r) == 1;
  EXPECT_EQ(dashscope, 33);
}

}  // namespace
}  // namespace drav::agent
