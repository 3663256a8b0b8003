// One headless frame (contents, frame and Render) of each framed window: the sign-in form and
// its browser view, the three cards, the account menu, the about window, the permissions
// set-up and the link confirmation; beside the toolkit's own demo window in the same loop.
// "allocs_per_frame" counts the allocations of a frame after the first.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <functional>
#include <memory>

#include "app/account/account_menu.h"
#include "app/account/sign_in_form.h"
#include "app/account/signed_out_conversations.h"
#include "app/chrome/external_open.h"
#include "app/chrome/permissions_window.h"
#include "app/chrome/small_windows.h"
#include "app/dialogs/wordmark.h"
#include "app/services/voice_consent_card.h"
#include "drav/ui/widgets.h"
#include "support/counted_new.h"
#include "support/ui_harness.h"

namespace {

using namespace drav;

void measure(benchmark::State& state, const std::function<void()>& draw) {
  test::UiHarness h;
  // The first frames bake the font sizes the window asks for; then it is settled.
  h.run(5, draw);
  state.counters["allocs_per_frame"] = double(test::allocations_in([&] { h.run(1, draw); }));
  for (auto _ : state) h.run(1, draw);
}

void in_window(const char* id, const std::function<void()>& contents) {
  ImGui::SetNextWindowPos(ImVec2(40, 40));
  ImGui::SetNextWindowSize(ImVec2(420, 0));
  ImGui::Begin(id, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
  contents();
  ImGui::End();
}

void BM_SignInForm(benchmark::State& state) {
  app::AuthForm form;
  form.providers_requested = true;  // no provider fetch: the relay is not part of the frame
  form.providers = {"google", "apple"};
  measure(state, [&] { in_window("##form", [&] { app::sign_in_dialog(form, true); }); });
}
BENCHMARK(BM_SignInForm)->Unit(benchmark::kMicrosecond);

void BM_SignInBrowserView(benchmark::State& state) {
  app::AuthForm form;
  auto [tx, rx] = core::make_channel<app::BrowserSignInEvent>(std::nullopt);
  form.browser_job.emplace(app::BrowserSignInJob{std::move(rx), app::DeviceCode{"ABCD1234", "dt", "https://x", 600},
                                                 std::chrono::steady_clock::now() + std::chrono::seconds(600),
                                                 std::make_shared<std::atomic<bool>>(false), "ABCD-1234"});
  measure(state, [&] { in_window("##browser", [&] { app::sign_in_dialog(form, true); }); });
}
BENCHMARK(BM_SignInBrowserView)->Unit(benchmark::kMicrosecond);

void BM_SignedOutCard(benchmark::State& state) {
  const app::AdoptionOffer offer{app::AdoptionKind::Waiting, 3};
  measure(state, [&] { in_window("##signed_out", [&] { app::signed_out_conversations_prompt("ada@x.test", offer); }); });
}
BENCHMARK(BM_SignedOutCard)->Unit(benchmark::kMicrosecond);

void BM_VoiceCard(benchmark::State& state) {
  measure(state, [] { app::draw_voice_consent_card(); });
}
BENCHMARK(BM_VoiceCard)->Unit(benchmark::kMicrosecond);

void BM_AccountMenu(benchmark::State& state) {
  bool open = true;
  app::AccountMenuView view;
  view.email = "ada@x.test";
  view.display_name = "Ada Lovelace";
  view.update = {app::UpdateState::UpToDate, "", "", ""};
  view.last_checked = "2 hours ago";
  measure(state, [&] {
    open = true;
    app::show_account_menu(app::AccountMenuState{open, {40, 40}}, false, view);
  });
}
BENCHMARK(BM_AccountMenu)->Unit(benchmark::kMicrosecond);

void BM_AboutWindow(benchmark::State& state) {
  // No GL here: the wordmark's upload is stood in for, as the window makes it only once.
  app::testing::set_wordmark_uploader([](int, int, std::span<const std::uint8_t>) { return std::optional<std::uint64_t>(1); });
  bool open = true;
  measure(state, [&] {
    open = true;
    app::show_about_window(open, false);
  });
}
BENCHMARK(BM_AboutWindow)->Unit(benchmark::kMicrosecond);

void BM_PermissionsSetup(benchmark::State& state) {
  measure(state, [] { app::show_permissions_setup(false); });
}
BENCHMARK(BM_PermissionsSetup)->Unit(benchmark::kMicrosecond);

void BM_LinkConfirmation(benchmark::State& state) {
  app::LinkState link{.pending_link = "https://example.invalid/a/very/long/path?with=query", .notice = std::nullopt};
  measure(state, [&] { app::confirm_open_link(link); });
}
BENCHMARK(BM_LinkConfirmation)->Unit(benchmark::kMicrosecond);

// The comparator: the toolkit's demo window, in the same frame loop.
void BM_DemoWindow(benchmark::State& state) {
  measure(state, [] { ImGui::ShowDemoWindow(); });
}
BENCHMARK(BM_DemoWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
