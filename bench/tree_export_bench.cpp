// The review's export of a head tree of 50,000 files (600 MB), beside git archive piped into
// tar -x in the same run. Goals: within 1.3x of git's own time; peak memory under 64 MB.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pr_review/diff.h"
#include "target_line.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Owns a uniquely named directory under the system's temporary path and deletes the whole tree on
// destruction. Since main holds it as a local, its early returns clean up as well.
struct Scratch {
  fs::path path;
  Scratch() {
    // mkdtemp writes the chosen name over the six X characters, so it needs a string of its own
    // that it may change.
    std::string t = (fs::temp_directory_path() / "drav-bench-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~Scratch() { fs::remove_all(path); }
};

double seconds_of(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// One commit of `files` blobs of `size` bytes each, written by git fast-import from a stream.
bool make_repo(const fs::path& repo, int files, std::size_t size) {
  if (std::system(("git init -q '" + repo.string() + "'").c_str()) != 0) return false;
  FILE* p = ::popen(("cd '" + repo.string() + "' && git fast-import --quiet").c_str(), "w");
  if (!p) return false;
  // One buffer serves all the blobs. The head overwrites its first bytes and never changes its
  // length, so size must be at least as long as the longest head, "file 49999\n" with 11 bytes.
  std::string blob(size, 'x');
  for (int i = 0; i < files; ++i) {
    // Distinct contents, so every file is its own object.
    const std::string head = "file " + std::to_string(i) + "\n";
    std::copy(head.begin(), head.end(), blob.begin());
    // Marks start at 1 because fast-import reserves :0. The tree lines further down must use the
    // same i + 1 to reach the blob of file i. The data count must match the bytes written next, or
    // the stream is misread.
    std::fprintf(p, "blob\nmark :%d\ndata %zu\n", i + 1, blob.size());
    std::fwrite(blob.data(), 1, blob.size(), p);
    std::fputc('\n', p);
  }
  // The count of 2 covers the message "x" and its newline.
  std::fprintf(p, "commit refs/heads/main\ncommitter B <b@e> 1700000000 +0000\ndata 2\nx\n");
  // Integer division spreads the files at 100 to a subdirectory and 1,000 to a directory: file
  // 12345 becomes dir12/sub123/f12345.txt.
  for (int i = 0; i < files; ++i) std::fprintf(p, "M 100644 :%d dir%d/sub%d/f%d.txt\n", i + 1, i / 1000, i / 100, i);
  std::fputc('\n', p);
  // pclose waits for the import to finish and returns its exit status, so a stream that git
  // rejects is reported here and not at the writes.
  return ::pclose(p) == 0;
}

}  // namespace

// A high-water mark, in kilobytes on Linux, that never falls during the run. RUSAGE_SELF leaves
// child processes out, so the memory of git and tar started through the shell is not in it.
long peak_kb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

int main() {
  const long start_kb = peak_kb();
  Scratch dir;
  const fs::path repo = dir.path / "repo";
  const int files = 50000;
  const std::size_t size = 12 * 1024 + 300;  // 50,000 of them make 600 MB
  if (!make_repo(repo, files, size)) {
    std::printf("tree_export: could not build the repository\n");
    return 1;
  }
  // Larger than any real round, so the first round replaces both values and the later ones can
  // only lower them.
  double git_s = 1e9, ours_s = 1e9;
  std::uint64_t written = 0, bytes = 0;
  for (int round = 0; round < 3; ++round) {
    // The archive directory is created beforehand because tar -C needs one that exists; the export
    // directory is left for export_git_tree to deal with. Both are deleted within the round, so
    // the next one starts without them.
    const fs::path a = dir.path / "archive", b = dir.path / "export";
    fs::create_directories(a);
    (void)std::system("sync");
    // The clock starts after the sync, so writes still pending from the repository or an earlier
    // round are not charged to this side. The export below gets the same treatment.
    auto t0 = Clock::now();
    (void)std::system(("cd '" + repo.string() + "' && git archive --format=tar main | tar -x -C '" + a.string() + "'").c_str());
    git_s = std::min(git_s, seconds_of(t0));
    fs::remove_all(a);
    (void)std::system("sync");
    t0 = Clock::now();
    auto r = drav::pr_review::export_git_tree(repo, "main", b, 1048576);
    ours_s = std::min(ours_s, seconds_of(t0));
    if (!r) {
      std::printf("tree_export: %s\n", r.error().message.c_str());
      return 1;
    }
    written = r->files_written;
    bytes = r->bytes_written;
    fs::remove_all(b);
  }
  // Read after the last round, so the peak covers building the repository as well as the three
  // exports.
  const double rss_mb = peak_kb() / 1024.0;
  std::printf("tree_export: the program itself started at %.1f MB\n", start_kb / 1024.0);
  std::printf("tree_export: %llu files, %.0f MB; export %.2f s beside git archive | tar -x %.2f s (%.2fx); peak RSS %.1f MB\n",
              static_cast<unsigned long long>(written), bytes / 1048576.0, ours_s, git_s, ours_s / git_s, rss_mb);
  // Compares the best round of each side: with git at 2.0 s, the export may take up to 2.6 s.
  drav::bench::report_target("tree_export within 1.3x of git archive | tar -x", ours_s <= 1.3 * git_s,
                             std::to_string(ours_s) + " s vs " + std::to_string(git_s) + " s");
  drav::bench::report_target("tree_export peak RSS under 64 MB", rss_mb < 64, std::to_string(rss_mb) + " MB");
  return 0;
}
