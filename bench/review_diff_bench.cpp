// The review's diff split and budget on a 200 MB diff, beside git apply --numstat reading the
// same file in the same run. Goals: no slower than git; peak memory within three times the diff.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "target_line.h"
#include "pr_review/diff.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A scratch folder under the temp dir, removed at the end.
struct Scratch {
  fs::path path;
  Scratch() {
    std::string t = (fs::temp_directory_path() / "drav-bench-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~Scratch() { fs::remove_all(path); }
  fs::path operator/(const char* p) const { return path / p; }
};

double seconds_of(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

long peak_rss_kb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Modified files of a few hunks each, until the text reaches `bytes`.
std::string make_diff(std::size_t bytes) {
  std::string d;
  d.reserve(bytes + 4096);
  for (std::size_t f = 0; d.size() < bytes; ++f) {
    const std::string path = "src/mod" + std::to_string(f / 100) + "/file" + std::to_string(f) + ".rs";
    d += "diff --git a/" + path + " b/" + path + "\nindex 1234567..89abcde 100644\n--- a/" + path + "\n+++ b/" + path + "\n";
    for (int h = 0; h < 4; ++h) {
      const int start = 1 + h * 40;
      d += "@@ -" + std::to_string(start) + ",8 +" + std::to_string(start) + ",9 @@ fn f" + std::to_string(h) + "() {\n";
      for (int l = 0; l < 3; ++l) d += "     let unchanged_value_" + std::to_string(l) + " = compute(a, b, c);\n";
      d += "-    let old = previous_value(x, y);\n+    let new = next_value(x, y);\n+    log::debug!(\"changed\");\n";
      for (int l = 0; l < 4; ++l) d += "     keep_going(" + std::to_string(l) + ");\n";
    }
  }
  return d;
}

}  // namespace

int main() {
  Scratch dir;
  const std::size_t bytes = 200u << 20;
  const fs::path file = dir / "big.diff";
  long before_kb = 0;
  {
    const std::string d = make_diff(bytes);
    std::ofstream(file, std::ios::binary) << d;
  }
  // The repository git apply checks paths against; --numstat reads the patch only.
  (void)std::system(("git init -q '" + dir.path.string() + "/repo'").c_str());
  double git_s = 1e9, ours_s = 1e9;
  std::size_t files = 0, shown = 0;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    (void)std::system(("cd '" + dir.path.string() + "/repo' && git apply --numstat '" + file.string() + "' >/dev/null").c_str());
    git_s = std::min(git_s, seconds_of(t0));

    std::string text(fs::file_size(file), '\0');
    {
      std::ifstream in(file, std::ios::binary);
      in.read(text.data(), static_cast<std::streamsize>(text.size()));
    }
    before_kb = std::max(before_kb, peak_rss_kb());
    t0 = Clock::now();
    const auto parsed = drav::pr_review::parse_git_diff(text);
    const auto bounded = drav::pr_review::filter_lockfiles(parsed, 100000);
    ours_s = std::min(ours_s, seconds_of(t0));
    files = parsed.size();
    shown = bounded.files_shown;
  }
  const double rss_mb = peak_rss_kb() / 1024.0;
  const double diff_mb = bytes / 1048576.0;
  std::printf("review_diff: %zu files (%zu shown); parse + budget %.3f s beside git apply --numstat %.3f s (%.2fx); "
              "peak RSS %.0f MB for a %.0f MB diff\n",
              files, shown, ours_s, git_s, ours_s / git_s, rss_mb, diff_mb);
  drav::bench::report_target("review_diff within 1.0x of git apply --numstat", ours_s <= git_s,
                             std::to_string(ours_s) + " s vs " + std::to_string(git_s) + " s");
  drav::bench::report_target("review_diff peak RSS within 3x the diff", rss_mb <= 3 * diff_mb,
                             std::to_string(static_cast<int>(rss_mb)) + " MB");
  return 0;
}
