// The prompt's inline suggestion on a miss (5,000 blocks, a 100,000-line history) beside the
// plain linear scan over the same data, and on a hit; one editor frame for a 2,000-character
// wrapped prompt beside the toolkit's multi-line input; one whole terminal-view pane frame.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "drav/ui/text_editor.h"
#include "pane/pane_draw.h"
#include "chips/suggest.h"
#include "support/ui_harness.h"

namespace {

namespace fs = std::filesystem;
using drav::chips::ShellHistory;
using drav::chips::SuggestionCache;
using drav::chips::SuggestionSources;
using drav::shell::CommandBlock;

// Times suggestion lookups and prompt drawing. The suggestion benchmarks read one generated
// corpus, built by the first call to data() ahead of the timed loop and deleted at exit. The frame
// benchmarks each own a UiHarness; apart from the empty-frame one they run three frames untimed,
// then one per iteration. The pane benchmark takes only the folder path from the corpus, though
// its call builds all of it if nothing has before.
struct Data {
  fs::path dir;
  std::vector<CommandBlock> blocks;
  std::vector<std::string> lines;
  ShellHistory history;
  Data() {
    dir = fs::temp_directory_path() / ("drav-prompt-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "src");
    for (int i = 0; i < 40; ++i) std::ofstream(dir / ("file" + std::to_string(i) + ".txt")) << "x";
    // The seed is fixed and the standard defines mt19937's sequence, so every run gets the same
    // commands. Blocks and history draw from this one generator in turn, so changing the number of
    // blocks changes the history too.
    std::mt19937 rng(3);
    const char* words[] = {"git", "ls", "cd", "make", "npm", "cargo", "docker", "kubectl", "grep", "python3"};
    auto command = [&] {
      std::string s = words[rng() % 10];
      const int n = 1 + int(rng() % 4);
      for (int k = 0; k < n; ++k) s += " arg" + std::to_string(rng() % 5000);
      return s;
    };
    for (int i = 0; i < 5000; ++i) {
      CommandBlock b;
      b.id = std::uint64_t(i);
      b.command = command();
      blocks.push_back(std::move(b));
    }
    for (int i = 0; i < 100000; ++i) lines.push_back(command());
    // The plain lines are kept as well, because the linear scan walks them directly.
    history = ShellHistory(lines);
  }
  ~Data() { fs::remove_all(dir); }
};

Data& data() {
  static Data d;
  return d;
}

// Texts no source extends, alternated so the one-entry cache always misses.
const char* kMisses[] = {"ls nothing-like-this", "cat no-such-prefix"};

void BM_SuggestionMiss(benchmark::State& state) {
  Data& d = data();
  SuggestionCache cache;
  std::size_t i = 0;
  for (auto _ : state) {
    // Neither text can match: a generated "ls" always goes on with " arg", no command starts with
    // "cat", and the folder holds only src and names starting with "file".
    auto s = drav::chips::prompt_suggestion_from(kMisses[i++ & 1], d.dir,
                                                SuggestionSources{d.blocks, d.history, drav::chips::real_suggestion_fs(), cache});
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_SuggestionMiss)->Unit(benchmark::kMicrosecond);

// The comparator: the scans exactly as written, blocks newest first then the history in order.
void BM_LinearScanMiss(benchmark::State& state) {
  Data& d = data();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string_view last = kMisses[i++ & 1];
    std::optional<std::string> found;
    auto fits = [&](const std::string& c) {
      // The size test is strict, so a command equal to the typed text is no suggestion. The folder
      // check stands last and runs only for a command that passed the prefix test.
      return c.size() > last.size() && c.compare(0, last.size(), last) == 0 && drav::chips::cd_target_exists(c, d.dir);
    };
    for (auto it = d.blocks.rbegin(); it != d.blocks.rend() && !found; ++it)
      if (fits(it->command)) found = it->command;
    for (std::size_t k = 0; k < d.lines.size() && !found; ++k)
      if (fits(d.lines[k])) found = d.lines[k];
    // Reached on every pass with these texts: all 105,000 commands have failed the prefix test,
    // and the folder's own entries are tried last.
    if (!found) found = drav::chips::compute_prompt_suggestion(d.dir, last, false);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_LinearScanMiss)->Unit(benchmark::kMicrosecond);

struct NoDiskFs : drav::chips::SuggestionFs {
  bool is_directory(const fs::path&) const override { std::abort(); }
  std::vector<Entry> list(const fs::path&) const override { std::abort(); }
};

void BM_SuggestionHit(benchmark::State& state) {
  Data& d = data();
  // Filled by one untimed call through the real file system, then asked again with the same text
  // and folder. The text has plenty to match: 1111 of the 5000 argument numbers begin with 1, as
  // in "git arg1234".
  SuggestionCache cache;
  (void)drav::chips::prompt_suggestion_from("git arg1", d.dir,
                                           SuggestionSources{d.blocks, d.history, drav::chips::real_suggestion_fs(), cache});
  const NoDiskFs no_disk;  // a hit that asked the disk would abort
  for (auto _ : state) {
    auto s = drav::chips::prompt_suggestion_from("git arg1", d.dir, SuggestionSources{d.blocks, d.history, no_disk, cache});
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_SuggestionHit)->Unit(benchmark::kNanosecond);

std::string long_prompt() {
  std::string s;
  std::mt19937 rng(5);
  while (s.size() < 2000) {
    const int len = 2 + int(rng() % 8);
    for (int k = 0; k < len; ++k) s += char('a' + rng() % 26);
    s += ' ';
  }
  // The loop stops after a whole word and can overshoot: 1999 characters plus nine letters and a
  // space make 2009. The cut gives both editors exactly 2000.
  s.resize(2000);
  return s;
}

void BM_EditorFrame(benchmark::State& state) {
  drav::test::UiHarness h;
  std::string text = long_prompt();
  drav::ui::TextEditorOptions opt;
  opt.id = "bench_editor";
  opt.format.font = drav::ui::monospace_font(13.0f);
  opt.width = 600;
  opt.height = 13;
  bool focus = true;
  auto draw = [&] {
    const std::uint32_t id = drav::ui::text_editor_id(opt.id);
    // Asked for in the first frame only, which falls in the untimed warm-up, so the timed frames
    // carry no focus request.
    if (focus) drav::ui::request_text_editor_focus(id);
    focus = false;
    benchmark::DoNotOptimize(drav::ui::text_editor(text, opt));
  };
  h.run(3, draw);
  for (auto _ : state) h.run(1, draw);
}
BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMicrosecond);

int resize(ImGuiInputTextCallbackData* d) {
  if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* s = static_cast<std::string*>(d->UserData);
    s->resize(std::size_t(d->BufTextLen));
    // Resizing may move the string's storage, so the toolkit needs the new address or it would go
    // on using the old one.
    d->Buf = s->data();
  }
  return 0;
}

void BM_ToolkitMultilineFrame(benchmark::State& state) {
  drav::test::UiHarness h;
  std::string text = long_prompt();
  bool focus = true;
  auto draw = [&] {
    if (focus) ImGui::SetKeyboardFocusHere();
    focus = false;
    // The size passed counts the terminator, for which std::string keeps room beyond its capacity.
    benchmark::DoNotOptimize(ImGui::InputTextMultiline("##bench", text.data(), text.capacity() + 1, ImVec2(600, 13),
                                                       ImGuiInputTextFlags_CallbackResize, resize, &text));
  };
  h.run(3, draw);
  for (auto _ : state) h.run(1, draw);
}
BENCHMARK(BM_ToolkitMultilineFrame)->Unit(benchmark::kMicrosecond);

struct BenchUi final : drav::pane::PaneUi {
  float terminal_char_width() const override { return 8.0f; }
  void request_repaint() override {}
  void request_repaint_after(std::chrono::milliseconds) override {}
};

void BM_EmptyHarnessFrame(benchmark::State& state) {
  drav::test::UiHarness h;
  // The harness's own cost per frame, which the other frame figures also contain.
  for (auto _ : state) h.run(1, [] {});
}
BENCHMARK(BM_EmptyHarnessFrame)->Unit(benchmark::kMicrosecond);

void BM_TerminalPaneFrame(benchmark::State& state) {
  drav::test::UiHarness h;
  drav::pane::Pane pane;
  pane.id = 1;
  pane.cwd = data().dir;
  pane.prompt_text = "git st";
  pane.focus_prompt_request = true;
  drav::pane::PaneDrawEnv env;
  // A fixed answer that extends the prompt text, so no suggestion search is part of the frame
  // time.
  env.prompt.suggest = [](const drav::pane::Pane&) { return std::optional<std::string>("git status"); };
  env.hints.last_conversation = [] { return std::optional<drav::pane::ConversationRef>(); };
  env.zero_state = [] {
    drav::pane::ZeroStateEnv z;
    z.update = [](const auto&) {};
    return z;
  };
  BenchUi ui;
  auto draw = [&] {
    drav::pane::draw_pane_view(pane, drav::ui::Rect{{0, 0}, {900, 700}}, drav::ui::accent_color(), true, ui, env);
  };
  h.run(3, draw);
  for (auto _ : state) h.run(1, draw);
}
BENCHMARK(BM_TerminalPaneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
