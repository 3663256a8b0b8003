// The page-text pass over a 10 MB synthetic DOM of 500,000 tags, beside Python's html.parser
// collecting the text of the same file (its own timing, without the interpreter's start).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "agent/relay_client/tools/browser.h"
#include "support/test_dirs.h"

namespace {

namespace fs = std::filesystem;

// Both benchmarks take their input from here, so they parse the same bytes. The function-local
// static builds the string on the first call, and later calls return a reference to that one copy.
const std::string& page() {
  static const std::string html = [] {
    std::string s = "<html><head><title>T</title><style>p{margin:0}</style></head><body>";
    // Four tags a row: 125,000 rows.
    for (int i = 0; i < 125'000; ++i) {
      // The &amp; in each row gives both parsers a character reference to decode, and the row
      // number makes every row's text different.
      s += "<div class=\"row\"><p>Lorem ipsum dolor sit amet, consectetur &amp; adipiscing ";
      s += std::to_string(i);
      s += "</p></div>\n";
    }
    return s + "</body></html>";
  }();
  return html;
}

// The page is fetched before the loop, so building it is not part of the measured time.
void BM_HtmlToText(benchmark::State& state) {
  const std::string& html = page();
  for (auto _ : state) benchmark::DoNotOptimize(drav::relay::html_to_text(html));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(html.size()));
  state.counters["MB"] = double(html.size()) / 1e6;
}
BENCHMARK(BM_HtmlToText)->Unit(benchmark::kMillisecond);

void BM_PythonHtmlParser(benchmark::State& state) {
  // The process id in the folder name keeps two runs at the same time from overwriting or removing
  // each other's files.
  const fs::path dir = fs::temp_directory_path() / ("drav-html-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the script opens it.
  std::ofstream(dir / "page.html", std::ios::binary) << page();
  std::ofstream(dir / "parse.py") << R"(import sys, time
from html.parser import HTMLParser
class Text(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
    def handle_data(self, data):
        self.parts.append(data)
src = open(sys.argv[1], encoding='utf-8').read()
t = time.perf_counter()
p = Text(); p.feed(src); p.close(); out = '\n'.join(s.strip() for s in p.parts if s.strip())
print(time.perf_counter() - t)
)";
  const std::string cmd = std::string(drav::test::kPython3) + " " + (dir / "parse.py").string() + " " + (dir / "page.html").string();
  for (auto _ : state) {
    FILE* f = ::popen(cmd.c_str(), "r");
    double secs = 0;
    // A missing number leaves secs at 0 and marks the run as failed, so that 0 is not reported as
    // a result.
    if (!f || std::fscanf(f, "%lf", &secs) != 1) state.SkipWithError("python3 comparator failed");
    if (f) ::pclose(f);
    // The script starts its clock after it has read the file, so neither process start nor file
    // reading counts, only feeding the parser and joining the text.
    state.SetIterationTime(secs);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_PythonHtmlParser)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
