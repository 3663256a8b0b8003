#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/tabs/agent_panes.h"
#include "drav/ui/widgets.h"
#include "pane/prompt/prompt_hints.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace {

using drav::pane::ActionHint;
using drav::pane::HintKind;
using drav::pane::Pane;
using drav::pane::ZeroStateAction;
using drav::pane::ZeroStateEnv;
using drav::shell::BlockState;

// Draws in a padding-free window of the given size at the origin.
void in_window(float w, float h, const std::function<void()>& body) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("##area", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar();
  body();
  ImGui::End();
}

void add_block(Pane& p, const std::string& cmd, BlockState state) {
  drav::shell::CommandBlock b;
  b.id = p.blocks.size();
  b.command = cmd;
  b.state = state;
  p.blocks.push_back(b);
}

std::vector<HintKind> kinds(const std::vector<ActionHint>& hints) {
  std::vector<HintKind> out;
  for (const auto& h : hints) out.push_back(h.kind);
  return out;
}

TEST(PromptHints, FailedCommandShowsOnlyTheAttachHint) {
  using K = HintKind;
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, BlockState>> blocks;
    bool has_last;
    std::vector<HintKind> want;
  };
  const Case cases[] = {
      {"empty", {}, false, {K::Agent}},
      {"empty with a last conversation", {}, true, {K::Agent, K::Continue}},
      {"failed", {{"make", BlockState::Failed}}, true, {K::Attach}},
      {"running after failed", {{"make", BlockState::Failed}, {"sleep 9", BlockState::Running}}, true, {K::Attach}},
      {"succeeded after failed", {{"make", BlockState::Failed}, {"ls", BlockState::Succeeded}}, true, {K::Agent, K::Continue}},
      {"only running", {{"sleep 9", BlockState::Running}}, false, {K::Agent}},
  };
  for (const Case& c : cases) {
    Pane p;
    for (auto [cmd, st] : c.blocks) add_block(p, cmd, st);
    EXPECT_EQ(kinds(drav::pane::choose_action_hints(p, c.has_last)), c.want) << c.name;
  }
  Pane p;
  add_block(p, "cargo test --workspace --all-features -- --nocapture", BlockState::Failed);
  EXPECT_EQ(drav::pane::choose_action_hints(p, false)[0].text,
            "ctrl-↑ attach “cargo test --workspace --al…” output as agent context");
  Pane q;
  EXPECT_EQ(drav::pane::choose_action_hints(q, true)[1].text, "ctrl-shift-Y continue your last conversation");
  EXPECT_EQ(drav::pane::choose_action_hints(q, true)[0].text, "ctrl-↵ hand this to the agent");
}

// Attached output goes to the agent on a plain Enter, after a failed command too.
TEST(PromptHints, AttachedOutputShowsThePlainEnterHint) {
  Pane p;
  add_block(p, "make", BlockState::Failed);
  p.prompt_attached = true;
  const auto hints = drav::pane::choose_action_hints(p, true);
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].kind, HintKind::Agent);
  EXPECT_EQ(hints[0].text, "↵ hand this to the agent");
}

TEST(PromptHints, TargetsGrowToTwentyFourPoints) {
  const drav::ui::Rect r = drav::pane::hint_target_rect(drav::ui::Rect{{10, 20}, {60, 32}});
  EXPECT_EQ(r, (drav::ui::Rect{{6, 14}, {64, 38}}));
  const drav::ui::Rect tall = drav::pane::hint_target_rect(drav::ui::Rect{{0, 0}, {10, 30}});
  EXPECT_EQ(tall, (drav::ui::Rect{{-4, 0}, {14, 30}}));
}

// The folder chip names the pane's folder, home as "~", and follows the folder when it moves:
// its chip (7, icon, 5, text, 7) grows by exactly the longer name's width.
TEST(PromptHints, FolderChipFollowsTheFolder) {
  drav::test::TempHome home;
  drav::test::UiHarness h;
  Pane p;
  float right = 0;
  auto draw = [&](const std::filesystem::path& folder) {
    p.cwd = folder;
    h.run(3, [&] {
      in_window(800, 100, [&] {
        std::optional<drav::chips::ChipAction> slot;
        drav::pane::prompt_chip_row(p, slot);
        right = ImGui::GetItemRectMax().x;
      });
    });
    return right;
  };
  const auto width = [](std::string_view t) { return drav::ui::text_width(t, drav::ui::monospace_font(12)); };
  const float short_right = draw(home.home() / "a");
  EXPECT_FLOAT_EQ(short_right, 16 + 7 + 12 + 5 + width("~/a") + 7);
  const float long_right = draw("/srv/a-much-longer-folder-name");
  EXPECT_FLOAT_EQ(long_right - short_right, width("/srv/a-much-longer-folder-name") - width("~/a"));
  EXPECT_FLOAT_EQ(draw(home.home() / "a"), short_right);
}

// Clicking the hint hands the prompt to the agent only while the hints are enabled.
TEST(PromptHints, HintsAreInertWhilePopupsAreOpenOrUnfocused) {
  drav::test::TempHome home;
  struct Case {
    const char* name;
    bool focused;
    std::function<void(Pane&)> setup;
    bool acts;
  };
  const Case cases[] = {
      {"enabled", true, [](Pane&) {}, true},
      {"unfocused", false, [](Pane&) {}, false},
      {"history open", true, [](Pane& p) { p.history.open = true; }, false},
      {"picker requested", true, [](Pane& p) { p.conversation_picker_request = true; }, false},
      {"chip popup", true, [](Pane& p) { p.chip_popup_open = true; }, false},
  };
  for (const Case& c : cases) {
    drav::test::UiHarness h;
    Pane p;
    p.id = 1;
    p.cwd = home.home();
    p.prompt_text = "  explain this  ";
    c.setup(p);
    drav::pane::HintsEnv env;
    h.click(60, 6);
    h.run(5, [&] { in_window(800, 100, [&] { drav::pane::prompt_action_hints(p, c.focused, false, env); }); });
    drav::app::start_requested_agent(p);  // the window's pane-intent step
    EXPECT_EQ(p.agent.has_value(), c.acts) << c.name;
    if (c.acts) {
      EXPECT_EQ(p.agent->first_prompt, std::optional<std::string>("  explain this  "));
      EXPECT_TRUE(p.prompt_text.empty());
    }
  }
  // The slash menu flag comes from the prompt of the same frame.
  drav::test::UiHarness h;
  Pane p;
  p.cwd = home.home();
  h.click(60, 6);
  h.run(5, [&] { in_window(800, 100, [&] { drav::pane::prompt_action_hints(p, true, true, {}); }); });
  drav::app::start_requested_agent(p);
  EXPECT_FALSE(p.agent.has_value());
}

struct ZeroRig {
  drav::test::UiHarness h;
  ZeroStateEnv env;
  int commits = 0;
  drav::settings::DravSettings stored;  // the latest record, which others change too
  std::vector<ZeroStateAction> results;
  bool focused = true;
  ZeroRig() {
    env.update = [this](const std::function<void(drav::settings::DravSettings&)>& change) {
      ++commits;
      change(stored);
    };
  }
  void frames(int n) {
    h.run_bare(n, [&] { in_window(600, 400, [&] { results.push_back(drav::pane::zero_state(7, focused, env)); }); });
  }
  // Centre y of a row of the panel (no note): 0..3 help rows, 4 storage note, 5 the switch.
  static float row_y(int i) { return 400.0f - 187.2f - 1.0f + 1.0f + 19.0f + 24.0f + 4.05f + 21.3f * float(i) + 10.65f; }
  ZeroStateAction click(float x, float y) {
    results.clear();
    h.click(x, y);
    frames(4);
    for (ZeroStateAction a : results)
      if (a != ZeroStateAction::None) return a;
    return ZeroStateAction::None;
  }
};

TEST(ZeroState, HelpRowsReturnTheirCodesOnlyWhenFocused) {
  ZeroRig r;
  r.frames(2);
  const ZeroStateAction want[] = {ZeroStateAction::AskAgent, ZeroStateAction::ReopenConversation,
                                  ZeroStateAction::SearchHistory, ZeroStateAction::ReviewChanges};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.click(40, ZeroRig::row_y(i)), want[i]) << i;
  EXPECT_EQ(r.click(40, ZeroRig::row_y(4)), ZeroStateAction::None);  // the storage note is not a target
  r.focused = false;
  EXPECT_EQ(r.click(40, ZeroRig::row_y(0)), ZeroStateAction::None);
}

TEST(ZeroState, SwitchCommitsEachClickAndHideTurnsTheHelpOff) {
  ZeroRig r;
  r.env.settings.autodetect_shell_in_agent = true;
  r.frames(2);
  r.click(22, ZeroRig::row_y(5));
  EXPECT_FALSE(r.env.settings.autodetect_shell_in_agent);
  // Another part of the window changes the settings after this frame's copy was taken: the
  // switch changes its one field of the latest record and keeps the other change.
  r.stored.connector_consent["github"] = 1;
  r.click(22, ZeroRig::row_y(5));
  EXPECT_TRUE(r.env.settings.autodetect_shell_in_agent);
  EXPECT_TRUE(r.stored.autodetect_shell_in_agent);
  EXPECT_EQ(r.stored.connector_consent.count("github"), 1u);
  EXPECT_EQ(r.commits, 2);
  const float hide_w = 60.0f;
  r.click(600 - 16 - hide_w / 3, ZeroRig::row_y(5));
  EXPECT_FALSE(r.env.settings.show_help_block);
  EXPECT_EQ(r.commits, 3);
  EXPECT_FALSE(r.stored.show_help_block);
  // Without the help rows the rows do nothing.
  EXPECT_EQ(r.click(40, ZeroRig::row_y(0)), ZeroStateAction::None);
}

// Glyph tops between two x positions, from the last frame's draw lists.
std::vector<float> glyph_tops(drav::test::UiHarness& h, float x0, float x1) {
  std::vector<float> out;
  for (ImDrawList* l : h.draw_data()->CmdLists)
    for (const ImDrawVert& v : l->VtxBuffer)
      if (v.pos.x > x0 && v.pos.x < x1 && v.uv.x != l->_Data->TexUvWhitePixel.x) out.push_back(v.pos.y);
  return out;
}

TEST(ZeroState, TitleStaysInPlaceWithoutTheHelpRows) {
  float first[2] = {0, 0}, last[2] = {0, 0};
  for (bool help : {true, false}) {
    ZeroRig r;
    r.env.settings.show_help_block = help;
    r.frames(3);
    auto tops = glyph_tops(r.h, 40, 400);
    ASSERT_FALSE(tops.empty());
    first[help] = *std::min_element(tops.begin(), tops.end());
    last[help] = *std::max_element(tops.begin(), tops.end());
  }
  EXPECT_FLOAT_EQ(first[0], first[1]);
  EXPECT_NEAR(first[1], 400.0f - 187.2f + 19.0f + 4.0f, 6.0f);  // the title row, less the glyph inset
  EXPECT_LT(last[0], first[0] + 30.0f);  // nothing under the title
  EXPECT_GT(last[1], first[1] + 100.0f);
}

}  // namespace
