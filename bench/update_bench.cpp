// The self-updater's heavy steps on a 400 MiB installer: hashing it beside sha256sum, fetching it
// from a loopback server beside curl (with the growth of our resident memory), and checking a
// manifest signed by minisign.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drav/update/apply.h"
#include "drav/update/signature.h"
#include "support/loopback_server.h"

namespace {

using namespace drav;
namespace fs = std::filesystem;

constexpr std::uint64_t kInstallerBytes = update::kDownloadCap;

const fs::path& work_dir() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "drav-update-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return fs::path(tmpl);
  }();
  return dir;
}

// A 400 MiB file of varied bytes, written once per run.
const fs::path& installer_file() {
  static const fs::path path = [] {
    const fs::path p = work_dir() / "app-windows-x64-setup.exe";
    std::ofstream out(p, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::uint32_t x = 2463534242u;
    for (std::uint64_t done = 0; done < kInstallerBytes; done += block.size()) {
      for (char& c : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
      }
      out.write(block.data(), std::streamsize(block.size()));
    }
    return p;
  }();
  return path;
}

// CPU seconds of a shell command run as a child.
double child_cpu_seconds(const std::string& cmd) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage u{};
  ::wait4(pid, &status, 0, &u);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Wall seconds of a shell command run as a child.
double child_wall_seconds(const std::string& cmd) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Sha256File(benchmark::State& state) {
  const fs::path& p = installer_file();
  for (auto _ : state) {
    auto sum = update::sha256_file(p);
    if (!sum) state.SkipWithError(sum.error().message.c_str());
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * kInstallerBytes));
}
BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond)->Iterations(5);

// The comparator: sha256sum's own CPU time on the same file (set beside our CPU time).
void BM_Sha256sum(benchmark::State& state) {
  const std::string cmd = "sha256sum '" + installer_file().string() + "' >/dev/null";
  for (auto _ : state) state.SetIterationTime(child_cpu_seconds(cmd));
  state.SetBytesProcessed(std::int64_t(state.iterations() * kInstallerBytes));
}
BENCHMARK(BM_Sha256sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One server for both fetches, sending the file from disk.
drav::test::LoopbackServer& server() {
  static drav::test::LoopbackServer* s = [] {
    auto* srv = new drav::test::LoopbackServer;
    // Streamed from disk in blocks, so the server's own memory stays out of the RSS figure.
    srv->routes().Get("/dl/installer.exe", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kInstallerBytes, "application/octet-stream",
                               [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 static thread_local std::vector<char> block(1 << 16);
                                 static thread_local std::ifstream in;
                                 if (!in.is_open()) in.open(installer_file(), std::ios::binary);
                                 in.clear();
                                 in.seekg(std::streamoff(offset));
                                 const std::size_t n = std::min(length, block.size());
                                 in.read(block.data(), std::streamsize(n));
                                 return sink.write(block.data(), std::size_t(in.gcount()));
                               });
    });
    // A small body for warming the client up.
    srv->routes().Get("/dl/small.bin", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(1 << 16, 'x'), "application/octet-stream");
    });
    srv->start();
    return srv;
  }();
  return *s;
}

long peak_rss_kb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

void BM_DownloadUpdate(benchmark::State& state) {
  installer_file();
  const std::string url = server().url("/dl/installer.exe");
  const fs::path dest = work_dir() / "fetched.exe";
  // The in-process server's first request touches its own buffers, and our first request opens
  // libcurl and its libraries; neither is the download's.
  child_wall_seconds("curl -s -o /dev/null -r 0-65535 '" + url + "'");
  if (const auto err = update::download_update(server().url("/dl/small.bin"), dest, nullptr))
    state.SkipWithError(err->c_str());
  fs::remove(dest);
  const long before = peak_rss_kb();
  for (auto _ : state) {
    const auto err = update::download_update(url, dest, [](const update::ApplyProgress&) {});
    if (err) state.SkipWithError(err->c_str());
    // Freeing the file's pages is the file system's, and the curl runs leave it out too.
    state.PauseTiming();
    fs::remove(dest);
    state.ResumeTiming();
  }
  state.counters["peak_rss_growth_kb"] = double(peak_rss_kb() - before);
  state.SetBytesProcessed(std::int64_t(state.iterations() * kInstallerBytes));
}
BENCHMARK(BM_DownloadUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlDownload(benchmark::State& state) {
  installer_file();
  const std::string cmd = "curl -s -o /dev/null '" + server().url("/dl/installer.exe") + "'";
  for (auto _ : state) state.SetIterationTime(child_wall_seconds(cmd));
  state.SetBytesProcessed(std::int64_t(state.iterations() * kInstallerBytes));
}
BENCHMARK(BM_CurlDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// curl writing a file beside ours, as the installer fetch does: the page cache's share of the cost.
void BM_CurlDownloadToFile(benchmark::State& state) {
  installer_file();
  const fs::path dest = work_dir() / "curl.exe";
  const std::string cmd = "curl -s -o '" + dest.string() + "' '" + server().url("/dl/installer.exe") + "'";
  for (auto _ : state) {
    state.SetIterationTime(child_wall_seconds(cmd));
    fs::remove(dest);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * kInstallerBytes));
}
BENCHMARK(BM_CurlDownloadToFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A two-asset release document signed by a key that minisign makes for this run.
void BM_ManifestVerify(benchmark::State& state) {
  const fs::path dir = work_dir();
  const std::string pub = (dir / "k.pub").string(), sec = (dir / "k.key").string();
  const std::string payload_path = (dir / "payload.bin").string(), sig_path = (dir / "payload.minisig").string();
  const std::map<std::string, std::string> assets{{"SHA256SUMS", std::string(64, 'f')},
                                                  {"app-windows-x64-setup.exe", std::string(64, 'a')}};
  std::ofstream(payload_path, std::ios::binary) << update::canonical_manifest_payload("v9.0.0", 42, assets);
  if (std::system(("minisign -G -W -f -p '" + pub + "' -s '" + sec + "' >/dev/null 2>&1 && minisign -S -s '" + sec +
                   "' -m '" + payload_path + "' -x '" + sig_path + "' -t bench >/dev/null 2>&1 </dev/null")
                      .c_str()) != 0) {
    state.SkipWithError("minisign is needed (scripts/install-deps)");
    return;
  }
  std::string sig;
  for (char c : read_all(sig_path)) sig += c == '\n' ? std::string("\\n") : std::string(1, c);
  std::string doc = R"({"tag_name":"v9.0.0","html_url":"https://example.invalid/r","sequence":42,"assets":[)";
  bool first = true;
  for (const auto& [name, sum] : assets) {
    doc += std::string(first ? "" : ",") + R"({"name":")" + name + R"(","sha256":")" + sum +
           R"(","browser_download_url":"https://example.invalid/x"})";
    first = false;
  }
  doc += R"(],"signature":")" + sig + "\"}";
  const update::UpdateTrust trust{std::nullopt, update::decode_public_key(read_all(pub)), std::nullopt, true};
  for (auto _ : state) {
    auto verdict = update::parse_release_manifest(doc, update::UpdateChannel::Stable, trust);
    if (!std::holds_alternative<update::Signed>(verdict)) state.SkipWithError("the manifest did not verify");
    benchmark::DoNotOptimize(verdict);
  }
}
BENCHMARK(BM_ManifestVerify)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(work_dir(), ec);
  return 0;
}
