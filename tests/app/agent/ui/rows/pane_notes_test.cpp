/*
 * Checks the notes shown at an agent pane and what an ssh handover writes into its session. The
 * choice of billing note is a plain function of the saved-key flag, the last billing source and
 * the credits, so it is tested as a table. The drawing call takes the flag and the credits from
 * state shared by the whole process, and starts a check in the background while the flag is
 * undetermined. Tests that touch this state have to set it first and reset it afterwards.
 */
#include "agent/ui/rows/pane_notes.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "agent/relay_client/account/account_cache.h"
#include "agent/agent_session.h"
#include "agent/mcp/provider_keys.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;

const std::string kByok =
    "\xE2\x9A\xA0 Your saved provider key was not used \xE2\x80\x94 this turn was billed to Drav credits. Open "
    "Settings \xE2\x86\x92 AI and save the key again.";
std::string low(int turns) {
  return "\xE2\x9A\xA1 Low on credits \xE2\x80\x94 ~" + std::to_string(turns) +
         " turns left. Buy a pack in Settings \xE2\x86\x92 Billing, or add your own key.";
}

// The turns left are the credits divided by 3, rounded down but at least 1: 4 gives 1, 6 gives 2
// and 100 gives 33. The low-credit note appears only from 1 to 100 credits. Once keys are saved it
// gives way to the key warning, which needs source 0.
TEST(BillingNotes, WhichNote) {
  struct Case {
    std::uint8_t keys;
    std::optional<std::uint8_t> source;
    std::optional<std::int64_t> credits;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {0, 0, 1, low(1)},   {0, 0, 2, low(1)},   {0, 0, 3, low(1)},     {0, 0, 4, low(1)},
      {0, 0, 6, low(2)},   {0, 0, 100, low(33)}, {0, 0, 0, std::nullopt}, {0, 0, 101, std::nullopt},
      {0, 0, -5, std::nullopt},
      {0, 1, 6, low(2)},                       // without keys the source does not matter
      {0, 0, std::nullopt, std::nullopt},      // before any account answer
      {1, 0, 6, kByok},                        // keys saved, billed to credits
      {1, 1, 6, std::nullopt},                 // keys saved, billed to the key: nothing at all
      {1, 2, 6, std::nullopt},
      {1, std::nullopt, 6, std::nullopt},      // no turn yet
      {255, 0, 6, std::nullopt},               // undetermined
  };
  for (const Case& c : cases) {
    const auto got = billing_note(c.keys, c.source, c.credits);
    // Presence is asserted first, so the texts are compared only when both sides have one. Missing
    // credits are printed as −99.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << int(c.keys) << " " << c.credits.value_or(-99);
    if (got) {
      EXPECT_EQ(got->text, *c.want);
      EXPECT_EQ(got->id, c.keys == 1 ? "byok_divergence" : "low_credit");
    }
  }
}

// Looks for the id anywhere within the window name. ImGui keeps windows in its list after they
// stop being drawn, so a match counts only if the window is active.
bool note_window_shown(std::string_view id) {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find(id) != std::string_view::npos && w->Active) return true;
  return false;
}

TEST(BillingNotes, UndeterminedStartsOneCheckAndShowsNothing) {
  // 255 stands for undetermined, which is what makes the first draw start the check. Credits are
  // set to 6 so that only the flag holds the note back.
  set_provider_keys_saved(255);
  store_account_credits(6, std::nullopt);
  // An empty set of saved keys makes the check come out as 0 without depending on the machine's
  // own keys.
  drav::agent::mcp::set_saved_provider_keys_for_tests({});
  AgentSession s;
  drav::test::UiHarness h;
  bool shown = false;
  h.run(1, [&] {
    draw_billing_notes(s, 0, 700);
    shown = note_window_shown("low_credit");
  });
  EXPECT_FALSE(shown);
  // The flag is filled in from outside this thread, so the test waits for it, for about one second
  // at most.
  for (int i = 0; i < 200 && provider_keys_saved() == 255; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(provider_keys_saved(), 0) << "the check filled the flag";
  // Now the low-credit note floats at (12, 700 − 28).
  h.run(2, [&] {
    draw_billing_notes(s, 0, 700);
    shown = note_window_shown("low_credit");
  });
  EXPECT_TRUE(shown);
  ImGuiWindow* w = nullptr;
  for (ImGuiWindow* win : h.context()->Windows)
    if (std::string_view(win->Name).find("low_credit") != std::string_view::npos) w = win;
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Pos.x, 12);
  EXPECT_FLOAT_EQ(w->Pos.y, 672);
  // Puts the shared credits and flag back to unknown, so that a later test does not see these
  // values.
  store_account_credits(std::nullopt, std::nullopt);
  set_provider_keys_saved(255);
}

// The folder, host and arguments are replaced as a whole, so nothing of "-p 2222" is left after
// the second report. The notices add up, one for each handover. A notice does not ask the view to
// scroll.
TEST(SshHandover, SecondReportReplacesTargetAndAddsANotice) {
  AgentSession s;
  s.folder_display = "~/project";
  apply_ssh_handover(s, "build-box", {"-p", "2222", "build-box"});
  EXPECT_EQ(s.folder_display, "build-box:~");
  EXPECT_EQ(s.ssh_host, "build-box");
  EXPECT_EQ(s.ssh_args, (std::vector<std::string>{"-p", "2222", "build-box"}));
  ASSERT_EQ(s.items.size(), 1u);
  EXPECT_EQ(s.items[0].plain_text(), "\xE2\x9C\xA6 Agent tools now run on build-box over ssh");
  EXPECT_FALSE(s.scroll_to_latest);
  apply_ssh_handover(s, "other", {"other"});
  EXPECT_EQ(s.folder_display, "other:~");
  EXPECT_EQ(s.ssh_host, "other");
  EXPECT_EQ(s.ssh_args, (std::vector<std::string>{"other"}));
  ASSERT_EQ(s.items.size(), 2u);
  EXPECT_EQ(s.items[1].plain_text(), "\xE2\x9C\xA6 Agent tools now run on other over ssh");
}

}  // namespace
