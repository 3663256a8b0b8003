/*
 * Checks the model menu at several depths: pure geometry and row building, key handling on a bare
 * ModelMenuFrame, painting into a recording painter, and the real panel driven by key presses in a
 * headless ImGui frame. A frame's rows and highlight feed the key step, whose result is applied to
 * an AgentSession, and a model chosen with Ctrl+Shift+Enter also reaches the settings file. The
 * team mirror, the theme mode and the settings store outlive a single test, so tests that change
 * them put them back. Input sent to the harness takes effect in the frames run after it, and saved
 * settings are flushed before the file is read.
 */
#include "agent/ui_menu/model_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent_session.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "agent/ui/helpers/pane_keys.h"
#include "drav/core/json/value.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/ui_harness.h"
#include "support/window_script.h"

namespace {

using namespace drav::agent;
namespace ui = drav::ui;
namespace relay = drav::relay;

// The id is built before the name is moved from; the other way round it could come out as a bare
// "id-". The body must be valid JSON of some kind, since the parse result is dereferenced
// unchecked. A plain string such as "o3" in quotes is fine and serves as a case below.
relay::Item item(std::string kind, std::string name, std::string body) {
  relay::Item it;
  it.id = "id-" + name;
  it.kind = std::move(kind);
  it.name = std::move(name);
  it.body = *drav::json::parse_value(body);
  return it;
}

// Replaces the whole shared snapshot instead of adding to it, so a test passes every item it wants
// in a single call.
void publish(std::vector<relay::Item> items) {
  auto m = std::make_shared<relay::TeamSharedSnapshot>();
  m->mirror.team_name = "Acme";
  m->mirror.items = std::move(items);
  relay::publish_team_shared_items(std::move(m));
}

// Clears the shared mirror on scope exit, also when an ASSERT returns early. Tests declare it
// first so that it is destroyed last, after the harness and session that may still read the
// mirror.
struct MirrorReset {
  ~MirrorReset() { relay::publish_team_shared_items(nullptr); }
};

TEST(ModelPanel, Geometry) {
  struct Case {
    std::size_t rows, profiles;
    float chips_top, left, right;
    float body, width, top;
  };
  // The top is chips_top − body − 99, with 8 as its smallest value. For the short pane 150 − 190 −
  // 99 = −139, hence 8. Ten rows with no profiles give 10·21 + 12 = 222.
  const std::vector<Case> cases = {
      // 112 rows want far more than the room: the room caps it at 243.
      {112, 0, 800, 0, 900, 243, 900, 800 - 243 - 99},
      // Few rows: the list never goes below 190.
      {3, 0, 800, 0, 900, 190, 900, 800 - 190 - 99},
      // 8 rows and 1 profile with its heading: 8·21 + 2·21 + 12 = 222.
      {8, 1, 800, 0, 900, 222, 900, 800 - 222 - 99},
      // A short pane: the room is floored at 190 and the top never above 8.
      {112, 0, 150, 0, 900, 190, 900, 8},
      // Narrow column: 507 wide from the column's left edge.
      {10, 0, 800, 40, 440, 222, 507, 800 - 222 - 99},
  };
  for (const Case& c : cases) {
    const ModelPanelGeometry g = model_panel_geometry(c.rows, c.profiles, c.chips_top, c.left, c.right, 2000);
    EXPECT_FLOAT_EQ(g.body_height, c.body) << c.rows << " " << c.chips_top;
    EXPECT_FLOAT_EQ(g.width, c.width) << c.rows;
    EXPECT_FLOAT_EQ(g.top, c.top) << c.rows << " " << c.chips_top;
  }
  // The panel keeps 8 points inside the window's right edge, moving left of the column, and
  // never past the window's left edge.
  struct Edge {
    float left, screen_right, want;
  };
  // At 507 wide with an 8 point margin, a right edge of 560 pushes the column's 200 back to 560 −
  // 8 − 507 = 45. An edge of 515 leaves exactly 0, and 2000 leaves 40 untouched.
  for (const Edge& e : {Edge{40, 2000, 40}, Edge{200, 560, 45}, Edge{60, 515, 0}})
    EXPECT_FLOAT_EQ(model_panel_geometry(10, 0, 800, e.left, e.left + 300, e.screen_right).left, e.want)
        << e.left << " " << e.screen_right;
  // The room runs from 190 to 243 as the chips row moves: 99 fixed + 8 above.
  EXPECT_FLOAT_EQ(model_panel_geometry(112, 0, 99 + 8 + 200, 0, 900, 2000).body_height, 200);
}

// The values fit the width less 347, held between 160 and 340: 600 gives 253, while 400 would give
// 53 and 700 would give 353, so both of those land on a limit.
TEST(ModelPanelBody, DetailsWidth) {
  EXPECT_FLOAT_EQ(details_block_width(400), 160);
  EXPECT_FLOAT_EQ(details_block_width(600), 253);
  EXPECT_FLOAT_EQ(details_block_width(700), 340);
}

// Builds the frame without a panel or session. The highlight and focus keep their defaults, so
// place_highlight still treats the frame as newly opened.
ModelMenuFrame frame_with(std::string_view query, std::string_view model, std::string_view mode) {
  ModelMenuFrame f;
  f.query = std::string(query);
  f.rows = build_model_menu_rows(query, model, mode, std::nullopt);
  return f;
}

TEST(ModelMenu, HighlightOpensOnPresentChoiceAndKeysClamp) {
  ModelMenuFrame f = frame_with("", "auto", "genius");
  ASSERT_GT(f.rows.size(), 4u);
  // Search is not focused yet, which is what lets place_highlight move the highlight to the
  // current row. The same call after focus only pulls an index past the end back to the last row.
  place_highlight(f);
  ASSERT_LT(f.highlighted, f.rows.size());
  EXPECT_TRUE(f.rows[f.highlighted].current);
  EXPECT_EQ(f.rows[f.highlighted].choice.mode().id, "genius");

  // Once focused the highlight is the user's, only capped.
  f.search_focused = true;
  f.highlighted = 10'000;
  place_highlight(f);
  EXPECT_EQ(f.highlighted, f.rows.size() - 1);

  MenuNavKeys down;
  down.down = true;
  // The return value says whether the panel should close: false for an arrow key, true for Escape
  // below. The scroll request is raised even though the highlight could not move.
  EXPECT_FALSE(apply_menu_keys(f, down));
  EXPECT_EQ(f.highlighted, f.rows.size() - 1) << "ArrowDown stays on the last row";
  EXPECT_TRUE(f.scroll_to_highlight);
  MenuNavKeys up;
  up.up = true;
  f.highlighted = 0;
  apply_menu_keys(f, up);
  EXPECT_EQ(f.highlighted, 0u) << "ArrowUp stays on the first row";

  MenuNavKeys tab;
  tab.shift_tab = true;
  apply_menu_keys(f, tab);
  EXPECT_EQ(f.tab, 1);
  // Applying the same key again flips back to tab 0, so Shift+Tab wraps between the two tabs
  // instead of stopping at the last.
  apply_menu_keys(f, tab);
  EXPECT_EQ(f.tab, 0);

  MenuNavKeys esc;
  esc.escape = true;
  EXPECT_TRUE(apply_menu_keys(f, esc));
}

// With no rows, capping at size() − 1 would wrap round to a huge unsigned index, so the highlight
// has to stay at 0. Enter must then leave chosen empty instead of reading a row that does not
// exist.
TEST(ModelMenu, NoRowsKeepsHighlightAndPicksNothing) {
  ModelMenuFrame f = frame_with("zzzz-no-such-model", "auto", "responsive");
  ASSERT_TRUE(f.rows.empty());
  place_highlight(f);
  f.search_focused = true;
  MenuNavKeys k;
  k.down = true;
  apply_menu_keys(f, k);
  EXPECT_EQ(f.highlighted, 0u);
  MenuNavKeys enter;
  enter.enter = true;
  enter.ctrl_shift = true;
  apply_menu_keys(f, enter);
  EXPECT_FALSE(f.chosen.has_value());
}

TEST(ModelMenu, CurrentRowKeepsItsMarksWhileAnotherIsHighlighted) {
  ModelMenuFrame f = frame_with("", "claude-5-sonnet", "responsive");
  // An iterator into f.rows, used in both theme passes; the rows must not be rebuilt while it is
  // in use.
  const auto cur = std::find_if(f.rows.begin(), f.rows.end(), [](const ModelMenuRow& r) { return r.current; });
  ASSERT_NE(cur, f.rows.end());
  for (const std::uint8_t theme : {0, 1}) {
    ui::set_theme_mode(theme);
    const ui::Rgba accent = theme ? ui::rgb(0x02, 0x26, 0xFB) : ui::rgb(0x81, 0x93, 0xFF);
    // Current, not washed (the highlight is elsewhere): fill, accent stroke, tick.
    ui::RecordingPainter p;
    const ui::Rect r{{0, 0}, {307, 21}};
    // The last argument is the strength of the highlight wash. At 0 only the marks of the current
    // row are painted; the second half of the loop passes 1 for a row that is not current.
    paint_model_menu_row(p, r, *cur, 0.0f);
    const auto rects = p.all<ui::RectShape>();
    ASSERT_FALSE(rects.empty());
    // The fill is inset from the 307 wide row by 2 on the left and 9 on the right. This rectangle
    // is reused below to pick out the wash.
    EXPECT_EQ(rects[0].rect, (ui::Rect{{2, 0}, {298, 21}}));
    EXPECT_EQ(rects[0].fill, theme ? ui::rgb(0xE4, 0xE8, 0xFF) : ui::rgb(0x07, 0x0C, 0x2C));
    EXPECT_EQ(rects[0].stroke.width, 1.0f);
    // The stroke is the accent at alpha 89, premultiplied: for theme 0, 0x81 = 129 gives
    // 129·89/255 ≈ 45, 147 gives 51 and 255 gives 89.
    EXPECT_EQ(rects[0].stroke.color,
              theme ? ui::premultiplied(1, 13, 88, 89) : ui::premultiplied(45, 51, 89, 89));
    // Stays false when no check mark was drawn, so a missing tick and one in the wrong colour both
    // fail.
    bool tick = false;
    for (const auto& t : p.all<ui::TextShape>())
      if (t.text == "\xE2\x9C\x93") tick = t.color == accent;
    EXPECT_TRUE(tick);
    // A highlighted row that is not current: the wash alone.
    ui::RecordingPainter q;
    // Takes the first row unless that is the current one, then the second, so the comparison does
    // not depend on where the current model is listed.
    const ModelMenuRow& other = cur == f.rows.begin() ? f.rows[1] : f.rows[0];
    ASSERT_FALSE(other.current);
    paint_model_menu_row(q, r, other, 1.0f);
    // Over the row only the wash; the provider badge is a rect of its own.
    std::vector<ui::RectShape> washed;
    for (const auto& shape : q.all<ui::RectShape>())
      if (shape.rect == rects[0].rect) washed.push_back(shape);
    ASSERT_EQ(washed.size(), 1u);
    EXPECT_EQ(washed[0].fill, theme ? ui::rgb(237, 237, 239) : ui::rgb(42, 42, 42));
    for (const auto& t : q.all<ui::TextShape>()) EXPECT_NE(t.text, "\xE2\x9C\x93");
  }
  // The theme mode is global state, so it goes back to 0 for the tests that follow.
  ui::set_theme_mode(0);
}

TEST(ModelPanelBody, SpecBarIsStrongBlueInBothThemes) {
  for (const std::uint8_t theme : {0, 1}) {
    ui::set_theme_mode(theme);
    ui::RecordingPainter p;
    // The track starts at x = 64, leaving room for the label, and is 15 high, centred in 28: (28 −
    // 15) / 2 = 6.5. It is 200 − 64 = 136 wide, so a value of 0.5 fills 68. The track has to be
    // painted first or it would cover the fill.
    paint_spec_bar(p, {{0, 0}, {200, 28}}, "Speed", 0.5f);
    const auto rects = p.all<ui::RectShape>();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].fill, theme ? ui::rgb(0xC6, 0xCA, 0xD6) : ui::rgb(0x31, 0x31, 0x31));
    EXPECT_EQ(rects[0].rect, (ui::Rect{{64, 6.5f}, {200, 21.5f}}));
    EXPECT_EQ(rects[1].fill, ui::rgb(0x02, 0x26, 0xFB));
    EXPECT_FLOAT_EQ(rects[1].rect.width(), 68);
  }
  ui::set_theme_mode(0);
}

// A profile needs the exact, case-sensitive kind and an object body whose model is a string that
// is not blank after trimming. A flag is set only by the string "agent_decides": true, "ask" and a
// missing field all read as false, so an unclear value grants nothing.
TEST(TeamProfiles, Reading) {
  struct Case {
    const char* kind;
    const char* body;
    bool accepted;
    const char* model;
    bool edits, commands;
  };
  const std::vector<Case> cases = {
      {"agent_profile", R"({"model":"  o3  ","edits":"agent_decides","commands":"ask"})", true, "o3", true, false},
      {"agent_profile", R"({"model":"o3","edits":true,"commands":"agent_decides"})", true, "o3", false, true},
      {"agent_profile", R"({"model":"o3"})", true, "o3", false, false},
      {"agent_profile", R"({"model":"   "})", false, "", false, false},
      {"agent_profile", R"({"model":5})", false, "", false, false},
      {"agent_profile", R"({"edits":"agent_decides"})", false, "", false, false},
      {"agent_profile", R"("o3")", false, "", false, false},
      {"rules", R"({"model":"o3"})", false, "", false, false},
      {"Agent_profile", R"({"model":"o3"})", false, "", false, false},
  };
  for (const Case& c : cases) {
    const auto got = read_team_agent_profile(item(c.kind, "P", c.body));
    ASSERT_EQ(got.has_value(), c.accepted) << c.body;
    // A refused item has no profile to look into; its remaining expected columns are only
    // placeholders.
    if (!got) continue;
    EXPECT_EQ(got->model, c.model);
    EXPECT_EQ(got->id, "id-P");
    EXPECT_EQ(got->name, "P");
    EXPECT_EQ(got->edits_agent_decides, c.edits) << c.body;
    EXPECT_EQ(got->commands_agent_decides, c.commands) << c.body;
  }
}

// Order follows the mirror, not the name: B stays ahead of A. Items of another kind are skipped,
// but a profile whose model is no longer offered is kept, because that is dealt with when it is
// applied. An empty mirror gives an empty list.
TEST(TeamProfiles, FromTheMirrorInOrder) {
  MirrorReset reset;
  relay::publish_team_shared_items(nullptr);
  EXPECT_TRUE(team_agent_profiles().empty());
  publish({item("agent_profile", "B", R"({"model":"o3"})"), item("rules", "R", R"({"markdown":"x"})"),
           item("agent_profile", "A", R"({"model":"retired-model-x"})")});
  const auto got = team_agent_profiles();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "B");
  EXPECT_EQ(got[1].name, "A");
}

TEST(TeamProfiles, ApplyingAProfile) {
  // A listed model: the choice with its label; a gone one: responsive with its notice.
  const ModelMenuEntry& listed = model_menu_entries(true)[6];
  ASSERT_EQ(listed.choice.tag, ModelChoice::Catalogue);
  {
    AgentSession s;
    s.auto_approve_edits = true;
    s.auto_approve_commands = true;
    // The fields are id, name, model, edits, commands. Each approval flag ends as the session's
    // value AND the profile's: edits true and true stays on, commands true and false goes off.
    TeamAgentProfile p{"id", "Builders", listed.choice.model_id(), true, false};
    apply_team_profile(s, p);
    EXPECT_EQ(s.model, listed.choice.catalogue_row().id);
    ASSERT_FALSE(s.items.empty());
    // The literal is split after \x9C because a hex escape takes in as many hex digits as follow,
    // and the B of Builders is one. "Old" needs no split, as O is not a hex digit.
    EXPECT_EQ(s.items.back().plain_text(), "Using your team's profile \xE2\x80\x9C" "Builders\xE2\x80\x9D for this "
                                           "conversation (" + listed.label + ").");
    EXPECT_TRUE(s.auto_approve_edits);
    EXPECT_FALSE(s.auto_approve_commands);
    EXPECT_FALSE(s.scroll_to_latest);
  }
  {
    AgentSession s;
    // Starts from a model and mode that both differ from the fallback, so the test sees each of
    // them being replaced by auto and responsive.
    s.model = "o3";
    s.model_mode = "genius";
    s.auto_approve_edits = true;
    TeamAgentProfile p{"id", "Old", "retired-model-x", false, true};
    apply_team_profile(s, p);
    EXPECT_EQ(s.model, "auto");
    EXPECT_EQ(s.model_mode, "responsive");
    EXPECT_EQ(s.items.back().plain_text(),
              "Using your team's profile \xE2\x80\x9COld\xE2\x80\x9D \xE2\x80\x94 its model isn't offered any more, "
              "so this conversation uses auto.");
    EXPECT_FALSE(s.auto_approve_edits) << "edits not agent-decided turn it off";
    EXPECT_FALSE(s.auto_approve_commands) << "a profile never turns a flag on";
  }
}

// The real panel in a headless frame.
void panel_frames(drav::test::UiHarness& h, AgentSession& s, int n) {
  h.run(n, [&] { draw_model_panel(s, 700, 0, 800); });
}

TEST(ModelPanel, KeysInTheRealPanel) {
  MirrorReset reset;
  drav::test::UiHarness h;
  AgentSession s;
  s.model = "auto";
  s.model_mode = "genius";
  s.model_menu = ModelMenuState{};
  // The menu has to be set before the first frame for the panel to be drawn. These frames give the
  // search field focus and put the highlight on the current row.
  panel_frames(h, s, 2);
  ASSERT_TRUE(s.model_menu);
  EXPECT_TRUE(s.model_menu->search_focused);
  // Built apart from the panel with the session's own model and mode, to show that the opening
  // highlight really is the current row.
  const auto rows = build_model_menu_rows("", "auto", "genius", std::nullopt);
  const std::size_t start = s.model_menu->highlighted;
  ASSERT_TRUE(rows[start].current);
  h.chord(ImGuiKey_DownArrow);
  panel_frames(h, s, 3);
  EXPECT_EQ(s.model_menu->highlighted, start + 1);
  h.chord(ImGuiMod_Shift | ImGuiKey_Tab);
  panel_frames(h, s, 3);
  EXPECT_EQ(s.model_menu->tab, 1);
  // Typing narrows the rows; Enter picks the highlighted one and closes.
  h.type_text("gpt-5");
  panel_frames(h, s, 3);
  ASSERT_TRUE(s.model_menu);
  EXPECT_EQ(s.model_menu->query, "gpt-5");
  h.chord(ImGuiKey_Enter);
  panel_frames(h, s, 3);
  EXPECT_FALSE(s.model_menu) << "a choice closes the panel";
  // Only a change away from auto is checked, so the test does not depend on which model matching
  // "gpt-5" is listed first.
  EXPECT_NE(s.model, "auto");
}

TEST(ModelPanel, ProfilesSectionAndPlacement) {
  MirrorReset reset;
  publish({item("agent_profile", "Builders", R"({"model":"o3"})")});
  drav::test::UiHarness h;
  AgentSession s;
  s.model_menu = ModelMenuState{};
  panel_frames(h, s, 2);
  // The panel's window sits at (0, top) with the geometry's top.
  ImGuiWindow* w = nullptr;
  // ImGui puts the parent's name into a child window's name, so the panel's children match the
  // search too; the missing parent singles out the panel itself.
  for (ImGuiWindow* win : h.context()->Windows)
    if (std::string_view(win->Name).find("agent_model_panel") != std::string_view::npos && !win->ParentWindow) w = win;
  ASSERT_NE(w, nullptr);
  const auto rows = build_model_menu_rows("", "auto", "responsive", std::nullopt);
  const ModelPanelGeometry g = model_panel_geometry(rows.size(), 1, 700, 0, 800, 2000);
  EXPECT_FLOAT_EQ(w->Pos.x, 0);
  EXPECT_FLOAT_EQ(w->Pos.y, g.top);
  EXPECT_GE(w->Size.x, 800);
}

// The content height the details column laid out in its last frame.
float details_content() {
  ImGuiWindow* w = drav::test::child_window("##harness", "model_details");
  EXPECT_NE(w, nullptr);
  return w ? w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y : 0.0f;
}

TEST(ModelPanelBody, DetailsBlockPlacedAs150ThenCentred) {
  ModelMenuFrame f = frame_with("", "auto", "genius");
  // Row 4 is the one passed to model_details_column below, and it must be a catalogue model for
  // this test.
  ASSERT_EQ(f.rows[4].choice.tag, ModelChoice::Catalogue);
  for (const float column_h : {243.0f, 100.0f}) {
    // A new harness for each height, so that the first frame has no block height measured in an
    // earlier pass.
    drav::test::UiHarness h;
    // Items touch inside the panel body.
    auto draw = [&] {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
      model_details_column(column_h, 340, f, 4);
      ImGui::PopStyleVar();
    };
    h.run(1, draw);
    const float c1 = details_content();
    h.run(1, draw);
    const float c2 = details_content();
    // Content = the space above + the block. The first frame places it as if 150 high;
    // the next one from the height measured.
    const float block = c1 - std::max((column_h - 150) / 2, 6.0f);
    EXPECT_GT(block, 60);
    EXPECT_NEAR(c2, std::max((column_h - block) / 2, 6.0f) + block, 0.5f) << column_h;
    if (column_h < block) {
      EXPECT_NEAR(c2 - block, 6, 0.5f) << "6 points above a block taller than the column";
    }
  }
}

// Resets the process-wide settings store on both sides of a test, so that no record is carried
// from one test into the next.
class ModelPanelSave : public drav::test::TempHomeTest {
 protected:
  void SetUp() override { drav::settings::testing::reset_settings_store(); }
  void TearDown() override { drav::settings::testing::reset_settings_store(); }
};

// Binary mode keeps the bytes as they are for an exact comparison. A file that cannot be opened
// reads as empty text.
std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Opens the panel on the session's model in the tab and presses Ctrl+Shift+Enter there.
void ctrl_shift_enter_in_tab(AgentSession& s, std::uint8_t tab) {
  drav::test::UiHarness h;
  // The tab is set before the first frame so that the panel opens in it. The modifiers stay held
  // around the Enter press and are released before the last frames.
  s.model_menu = ModelMenuState{};
  s.model_menu->tab = tab;
  panel_frames(h, s, 2);
  h.modifiers(ImGuiMod_Ctrl | ImGuiMod_Shift, true);
  h.chord(ImGuiKey_Enter);
  h.modifiers(ImGuiMod_Ctrl | ImGuiMod_Shift, false);
  panel_frames(h, s, 4);
  EXPECT_FALSE(s.model_menu) << "the choice closes the panel";
}

TEST_F(ModelPanelSave, CtrlShiftEnterSavesTheTabsDefault) {
  struct Case {
    std::uint8_t tab;
    const char* key;
    const char* other;
  };
  for (const Case c : {Case{1, "default_model_full_terminal", "default_model_base"},
                       Case{0, "default_model_base", "default_model_full_terminal"}}) {
    // Each case starts from a fresh default file.
    drav::settings::testing::reset_settings_store();
    // Removing the file alone would leave the last case's record in memory; the second reset drops
    // it, so the next snapshot starts from the defaults.
    std::filesystem::remove(drav::settings::settings_file_path(*drav::settings::settings_snapshot()));
    drav::settings::testing::reset_settings_store();
    const auto path = drav::settings::settings_file_path(*drav::settings::settings_snapshot());
    AgentSession s;
    s.model = "claude-5-sonnet";
    ctrl_shift_enter_in_tab(s, c.tab);
    // The write may still be pending, and jq reads the file from outside the process. jq -r prints
    // the bare string and a newline, hence the "\n" in the expected text.
    drav::settings::flush_settings_writes();
    const std::string got =
        drav::test::command_output("jq -r '." + std::string(c.key) + "' '" + path.string() + "'");
    EXPECT_EQ(got, "claude-5-sonnet\n") << c.key;
    // The other tab's default must still be auto, which shows that saving one leaves its neighbour
    // alone.
    const std::string kept =
        drav::test::command_output("jq -r '." + std::string(c.other) + "' '" + path.string() + "'");
    EXPECT_EQ(kept, "auto\n") << c.other;
  }
}

// Another part of the window changing the settings while the panel saves a tab's default:
// every change of both is in the record and the file at the end.
TEST_F(ModelPanelSave, SavingADefaultKeepsASettingsChangeMadeMeanwhile) {
  constexpr int kRounds = 1000;
  // kRounds needs no capture because it is constexpr and only its value is used.
  std::thread others([] {
    for (int i = 0; i < kRounds; ++i)
      drav::settings::update_settings(
          [i](drav::settings::DravSettings& s) { s.connector_consent["c" + std::to_string(i)] = 1; });
  });
  AgentSession s;
  for (int i = 0; i < kRounds; ++i) {
    apply_model_choice(s, ModelChoice::row(0), true, 0);
    apply_model_choice(s, ModelChoice::row(1), true, 1);
  }
  // Join before flushing, or changes the thread makes after the flush could be missing from the
  // file.
  others.join();
  drav::settings::flush_settings_writes();
  for (const auto& got : {*drav::settings::settings_snapshot(), drav::settings::load_settings_file()}) {
    EXPECT_EQ(got.connector_consent.size(), static_cast<std::size_t>(kRounds));
    EXPECT_EQ(got.default_model_base, ModelChoice::row(0).catalogue_row().id);
    EXPECT_EQ(got.default_model_full_terminal, ModelChoice::row(1).catalogue_row().id);
  }
}

// Auto with the genius mode is not a catalogue model, so Ctrl+Shift+Enter still picks it and
// closes the panel but has no model id to store as a default.
TEST_F(ModelPanelSave, AutomaticModeSavesNothing) {
  const auto path = drav::settings::settings_file_path(*drav::settings::settings_snapshot());
  drav::settings::flush_settings_writes();
  const std::string before = file_text(path);
  // Without this check, a file missing both before and after would compare equal and the test
  // would pass without proving anything.
  ASSERT_FALSE(before.empty());
  AgentSession s;
  s.model = "auto";
  s.model_mode = "genius";
  ctrl_shift_enter_in_tab(s, 1);
  EXPECT_EQ(s.model_mode, "genius");
  drav::settings::flush_settings_writes();
  EXPECT_EQ(file_text(path), before);
}

TEST(ModelPanel, DefaultModelsAndBackdropClose) {
  AgentSession s;
  ModelMenuFrame f;
  f.manage_defaults = true;
  // True means the panel closes. Here the request for the default models page is passed on to the
  // session and the menu state is cleared.
  EXPECT_TRUE(apply_model_panel_results(s, f, false));
  EXPECT_TRUE(s.default_models_requested);
  EXPECT_FALSE(s.model_menu);
  ModelMenuFrame g;
  g.query = "abc";
  g.highlighted = 3;
  g.tab = 1;
  g.search_focused = true;
  // With nothing chosen the panel stays open, and the frame's query, highlight and tab are written
  // back to the session, creating the menu state if it was empty. That is how they last from frame
  // to frame.
  EXPECT_FALSE(apply_model_panel_results(s, g, false));
  ASSERT_TRUE(s.model_menu);
  EXPECT_EQ(s.model_menu->query, "abc");
  EXPECT_EQ(s.model_menu->highlighted, 3u);
  EXPECT_EQ(s.model_menu->tab, 1);
  ModelMenuFrame b;
  EXPECT_TRUE(apply_model_panel_results(s, b, true));
  EXPECT_FALSE(s.model_menu);
}

}  // namespace
