// The built-in maker on a 40-page report with 10 tables and 5 images, beside the independent
// compiler of the same markup (tests/peers/typst-check.js, run as a program) and WeasyPrint on
// the printable page of the same report.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "agent/relay_client/pdf/pdf_html.h"
#include "agent/relay_client/pdf/pdf_markup.h"
#include "app/agent/relay_client/pdf/image_fixtures.h"
#include "support/test_dirs.h"

namespace {

// The built-in maker takes markup from memory, while the two outside programs read the copies of
// the markup and the page saved under dir.
struct Fixture {
  std::filesystem::path dir;
  std::string markdown;
  drav::relay::TypesetMarkup markup;
  std::string page;
};

// The temporary stream closes at the end of the statement, so the file is complete before a child
// process opens it.
void write(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Built once, on first use. Each benchmark calls it ahead of its timed loop, so the set-up is
// never measured, and the process id in the directory name keeps simultaneous runs apart.
const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture f;
    f.dir = std::filesystem::temp_directory_path() / ("drav-typeset-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(f.dir);
    // Written before the conversions below, which are given this directory along with markdown
    // that names the pictures by relative path.
    for (int i = 0; i < 5; ++i) write(f.dir / ("pic" + std::to_string(i) + ".png"), drav::test::png_bytes(400, 200));
    std::string md = "# Forty pages\n\n";
    std::string prose;
    // Every ninth word is emphasised, from w = 0 to w = 117: 14 of the 120.
    for (int w = 0; w < 120; ++w) prose += (w % 9 == 0 ? "*measured* " : "words ");
    for (int section = 0; section < 10; ++section) {
      md += "## Section " + std::to_string(section) + "\n\n";
      for (int p = 0; p < 19; ++p) md += prose + "\n\n";
      md += "| Name | State | Notes |\n|---|---|---|\n";
      // Rows 0, 4, 8 and 12 read "Failed", the other ten "ok".
      for (int r = 0; r < 14; ++r) md += "| row " + std::to_string(r) + " | " + (r % 4 ? "ok" : "Failed") + " | a note |\n";
      md += "\n";
      // Sections 0, 2, 4, 6 and 8 take pic0 to pic4, so each picture is used once.
      if (section % 2 == 0) md += "![chart](pic" + std::to_string(section / 2) + ".png)\n\n";
      md += "```\ncode line one\ncode line two\n```\n\n";
    }
    f.markdown = md;
    f.markup = drav::relay::markdown_to_typeset_markup(md, "Bench", f.dir);
    f.page = drav::relay::markdown_to_html(md, "Bench", f.dir);
    write(f.dir / "main.typ", f.markup.markup);
    // The first character is dropped before joining: if it is a slash, the path operator would
    // treat the name as absolute and discard the directory on its left.
    for (const auto& img : f.markup.images) write(f.dir / "images" / img.name.substr(1), img.bytes);
    write(f.dir / "doc.html", f.page);
    return f;
  }();
  return f;
}

void BM_BuiltinCompile(benchmark::State& state) {
  const Fixture& f = fixture();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto pdf = drav::relay::compile_markup_pdf(f.markup.markup, f.markup.images);
    if (!pdf) {
      state.SkipWithError(pdf.error().message.c_str());
      return;
    }
    bytes = pdf->size();
  }
  // The PDFs made in the loop are gone by now, so one more is compiled, untimed, for the page
  // count.
  write(f.dir / "builtin.pdf", drav::relay::compile_markup_pdf(f.markup.markup, f.markup.images).value_or(""));
  std::string cmd = "pdfinfo " + (f.dir / "builtin.pdf").string() + " | grep Pages > " + (f.dir / "pages").string();
  // The pipeline's status is that of grep, so when no Pages line is found the counter is left out.
  // Otherwise the first word read is the label and the second the number.
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream in(f.dir / "pages");
    std::string word;
    int pages = 0;
    in >> word >> pages;
    state.counters["pages"] = pages;
  }
  state.counters["pdf_bytes"] = double(bytes);
}
BENCHMARK(BM_BuiltinCompile)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each iteration includes starting the shell and the program. Compare the wall time, since the CPU
// column does not include the child's work.
void run_program(benchmark::State& state, const std::string& cmd) {
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError(("failed: " + cmd).c_str());
      return;
    }
  }
}

void BM_OracleCompile(benchmark::State& state) {
  const Fixture& f = fixture();
  run_program(state, "node " + std::string(DRAV_SOURCE_DIR) + "/tests/peers/typst-check.js " +
                         (f.dir / "main.typ").string() + " " + (f.dir / "images").string() + " > /dev/null");
}
BENCHMARK(BM_OracleCompile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WeasyprintPage(benchmark::State& state) {
  const Fixture& f = fixture();
  run_program(state, "weasyprint " + (f.dir / "doc.html").string() + " " + (f.dir / "weasy.pdf").string() +
                         " > /dev/null 2>&1");
}
BENCHMARK(BM_WeasyprintPage)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
