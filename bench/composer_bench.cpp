// Headless frames of the composer: the prompt box over a 2,000-character wrapped prompt, every
// chip and the working footer, beside the toolkit's own multi-line input and same-label
// buttons; and the context estimate over 1,000 messages with three 5 MB PDFs, kept per message
// after the first frame, beside the estimate made afresh; and the landing page over 5,000
// listed conversations, beside copying that list once a frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "agent/agent_session.h"
#include "agent/context/classify.h"
#include "agent/saved/conversation_store.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/composer/composer.h"
#include "settings/data_dirs.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;

// Built on the first call and then shared: both the composer benchmark and the toolkit comparator
// read this one session, so they work on the same prompt text. Whatever drawing changes in it
// carries over to the next frame and the next benchmark run.
AgentSession& composer_session() {
  static AgentSession s = [] {
    AgentSession a;
    a.items.push_back(ChatItem::user("Cut the release."));
    chat::Tasks t;
    t.items = {{kTaskDone, "Cut"}, {kTaskInProgress, "Notes"}, {kTaskPending, "Tag"}};
    a.items.push_back(ChatItem(std::in_place_index<kTasks>, t));
    a.items.push_back(ChatItem(std::in_place_index<kTool>, chat::Tool{"Run", "git tag v1", ToolStatus::Running}));
    // An index into items: the user message is 0 and the task list 1. An item inserted ahead of
    // the list would need this number raised with it.
    a.current_tasks_item = 1;
    a.turn_running = true;
    a.autonomous = true;
    a.plan_flag->store(1);
    a.model = "claude-sonnet-4-6";
    std::string prompt;
    while (prompt.size() < 2000) prompt += "Refactor the parser so that every token carries its span; ";
    // The phrase is 58 characters long, so the loop stops at 35 copies, or 2,030 characters, and
    // the cut brings the prompt to exactly 2,000.
    a.input_text = prompt.substr(0, 2000);
    return a;
  }();
  return s;
}

void BM_ComposerFrame(benchmark::State& state) {
  drav::test::UiHarness h;
  AgentSession& s = composer_session();
  const std::filesystem::path folder = "/tmp";
  const std::optional<std::string> branch = "release-1.4";
  auto frame = [&] {
    // The three strips stack without a gap: prompt box from 560 to 700, chips to 740, footer to
    // 800. The second rectangle is the whole area above the chips and contains the prompt box.
    draw_prompt_box(s, {{0, 560}, {1280, 700}}, {{0, 0}, {1280, 700}}, folder, true);
    draw_composer_chips(s, {{0, 700}, {1280, 740}}, folder, branch, {});
    draw_agent_footer(s, {{0, 740}, {1280, 800}});
  };
  // Ten untimed frames first, so that work done only when something is first drawn stays out of
  // the measured loop.
  h.run(10, frame);
  for (auto _ : state) h.run(1, frame);
}
BENCHMARK(BM_ComposerFrame)->Unit(benchmark::kMillisecond);

// The comparator: the toolkit's multi-line input over the same text and buttons of the same labels.
void BM_ToolkitInputAndButtons(benchmark::State& state) {
  drav::test::UiHarness h;
  static std::string text = composer_session().input_text;
  static char buf[4096];
  // The 2,000 characters and their terminator fit in the 4,096 bytes. A prompt of 4,096 characters
  // or more would be cut here, and the two benchmarks would no longer show the same text.
  std::snprintf(buf, sizeof buf, "%s", text.c_str());
  auto frame = [&] {
    ImGui::SetCursorScreenPos(ImVec2(12, 560));
    ImGui::InputTextMultiline("##cmp", buf, sizeof buf, ImVec2(1240, 120), ImGuiInputTextFlags_None);
    for (const char* label : {"/tmp", "release-1.4", "A+", "Plan mode", "M", "1/3", "86%", "claude sonnet 4.6", "Send", "+",
                              "Ctrl+C", "Ctrl+Shift+J", "Cloud", "Ctrl+Shift+I"}) {
      // ImGui derives a button's identity from its label, so the labels in this list have to stay
      // distinct within the window.
      ImGui::Button(label);
      ImGui::SameLine();
    }
    // Ends the row that the last SameLine left open.
    ImGui::NewLine();
  };
  h.run(10, frame);
  for (auto _ : state) h.run(1, frame);
}
BENCHMARK(BM_ToolkitInputAndButtons)->Unit(benchmark::kMillisecond);

AgentSession& long_history() {
  static AgentSession s = [] {
    AgentSession a;
    // Both parts have a length divisible by four, so the text is a whole number of base64 groups
    // without padding. The 5 MB are the encoded size; decoded it would be about three quarters of
    // that.
    const std::string pdf = "JVBERi0xLjQK" + std::string(5 * 1024 * 1024, 'A');
    for (int i = 0; i < 1000; ++i) {
      drav::relay::stored::WireMsg m;
      // Roles alternate starting with the user, and the three PDFs sit at even indices, so each of
      // them belongs to a user message.
      m.role = i % 2 ? "assistant" : "user";
      m.content = std::string(400, 'x');
      if (i == 100 || i == 500 || i == 900) m.files.push_back({"application/pdf", pdf, "doc.pdf"});
      a.history.push_back(std::move(m));
    }
    return a;
  }();
  return s;
}

void BM_ContextEstimateCached(benchmark::State& state) {
  AgentSession& s = long_history();
  // This untimed call fills the values kept per message; without it the first timed iteration
  // would include reading the three PDFs.
  benchmark::DoNotOptimize(s.context_fill());
  for (auto _ : state) benchmark::DoNotOptimize(s.context_fill());
}
BENCHMARK(BM_ContextEstimateCached)->Unit(benchmark::kMillisecond);

void BM_ContextEstimateUncached(benchmark::State& state) {
  AgentSession& s = long_history();
  for (auto _ : state) {
    // Reads the history directly and never calls context_fill, so values kept by the cached
    // benchmark cannot speed it up. The PDF total is threaded through estimate_pdf_pages, while
    // chars reaches 1,000 × 400 = 400,000. Their sum has no meaning as an estimate; it only keeps
    // the compiler from dropping both.
    std::uint64_t pdf = 0, chars = 0;
    for (const auto& m : s.history) {
      chars += m.content.size();
      for (const auto& f : m.files)
        if (f.media_type == "application/pdf") pdf = estimate_pdf_pages(pdf, f.data_b64);
    }
    benchmark::DoNotOptimize(pdf + chars);
  }
}
BENCHMARK(BM_ContextEstimateUncached)->Unit(benchmark::kMillisecond);

// 5,000 conversations on disk under a scratch data folder, listed once into the shared snapshot.
std::size_t listed_conversations() {
  // The static initialiser runs once per process, so later callers get the count without writing
  // the files again. The process id in the folder name keeps two simultaneous runs apart.
  static const std::size_t n = [] {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("composer_bench_" + std::to_string(getpid()));
    // Both variables must be set before the conversations folder is asked for below. They stay
    // changed for the rest of the process.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    const std::filesystem::path dir = drav::settings::account_conversations_dir();
    std::filesystem::create_directories(dir);
    // Each stream is a temporary that closes at the end of its statement, so all files are
    // complete before the refresh reads them. File c7.json, for example, holds "Conversation 7"
    // with the epoch 1700000007.
    for (int i = 0; i < 5000; ++i)
      std::ofstream(dir / ("c" + std::to_string(i) + ".json"))
          << R"({"title":"Conversation )" << i << R"(","cwd":"/tmp","created_epoch":)" << 1700000000 + i << R"(,"items":[]})";
    refresh_conversation_list_now();
    const ConversationList list = conversation_list_snapshot();
    // atexit takes a plain function, so the lambda cannot capture root and builds the path again;
    // the two expressions must stay the same. The error_code overload reports a failed removal
    // without throwing during exit.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("composer_bench_" + std::to_string(getpid())), ec);
    });
    return list ? list->size() : 0;
  }();
  return n;
}

void BM_LandingPage5000(benchmark::State& state) {
  // A list of another length, or a null snapshot counted as 0, would give a time that does not
  // belong to the benchmark's name, so the run is skipped.
  if (listed_conversations() != 5000) {
    state.SkipWithError("the 5,000 conversations were not listed");
    return;
  }
  drav::test::UiHarness h;
  static AgentSession s;
  auto frame = [&] { draw_landing_page(s, {{0, 0}, {1280, 560}}, "/tmp"); };
  h.run(10, frame);
  for (auto _ : state) h.run(1, frame);
}
BENCHMARK(BM_LandingPage5000)->Unit(benchmark::kMillisecond);

// The comparator: the list copied once a frame, which the shared snapshot spares the landing page.
void BM_ConversationListCopy(benchmark::State& state) {
  // Called for its effect: it fills the snapshot even when a filter selects this benchmark alone.
  listed_conversations();
  const ConversationList list = conversation_list_snapshot();
  for (auto _ : state) {
    // Copies every entry with its strings, and frees them at the end of the iteration, so both
    // costs are timed.
    std::vector<ConversationListEntry> copy = list ? *list : std::vector<ConversationListEntry>{};
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_ConversationListCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
