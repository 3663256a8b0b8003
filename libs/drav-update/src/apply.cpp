/*
 * Carries a release from the update check to a hashed installer on disk, and starts that installer
 * in a separate call. apply_update_logged makes the folder, hands it to apply_update, then either
 * deletes it or records the release. apply_update settles where the expected checksum comes from
 * before it downloads: the signed manifest or, when trust is not enforced, a checksums file.
 * Errors travel back as text, and the first one ends the run. Nothing is kept in memory between
 * calls; the folder and the update record on disk are what remains.
 */
#include "drav/update/apply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "drav/core/http_client.h"
#include "drav/core/log.h"
#include "drav/core/sha256.h"
#include "drav/platform/command.h"

namespace drav::update {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int err) { return std::strerror(err); }

std::string to_lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 127
  // can have.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Writes all of the bytes, or says why not.
std::optional<std::string> write_all(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so it is reported as EIO; looping on it might never
    // end.
    if (n <= 0) return errno_text(n < 0 ? errno : EIO);
    done += std::size_t(n);
  }
  return std::nullopt;
}

bool hex64(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

Result<fs::path> make_download_folder() {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
  // mkdtemp replaces the six X in place, so the name must be a writable string, and it holds the
  // real path afterwards. An empty TMPDIR counts as unset.
  std::string name = (base / ("drav-update-" + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!::mkdtemp(name.data())) return fail(errno_text(errno));
  return fs::path(name);
}

// The head callback opens the file, the body callback fills it through a buffer, and the code
// after send flushes and closes. They share the locals by reference, which works because send has
// finished before the locals are read. A failed download can leave a partial file at dest;
// removing it is up to the caller.
std::optional<std::string> download_update(const std::string& url, const fs::path& dest,
                                           const ProgressCallback& progress) {
  core::HttpClientOptions o;
  o.user_agent = "drav-updater";
  o.connect_timeout = std::chrono::seconds(30);
  o.total_timeout = std::chrono::seconds(600);
  o.max_body_bytes = std::size_t(-1) / 2;  // the cap is checked here, before each write
  const core::HttpClient client(o);
  std::optional<std::string> failure;
  int fd = -1;
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  constexpr std::size_t kWriteBlock = std::size_t(1) << 20;
  std::vector<char> pending;
  core::HttpRequest req;
  req.url = url;
  req.on_head = [&](long status, const core::HttpHeaders& headers) {
    if (status < 200 || status > 299) return false;  // the status is reported from the response
    for (const auto& [name, value] : headers)
      if (name.size() == 14 && strncasecmp(name.c_str(), "content-length", 14) == 0) {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
        // The length counts only if the whole value parses as a number; otherwise total stays
        // empty and the running count in the body callback enforces the cap alone.
        if (end && *end == '\0' && !value.empty()) total = n;
      }
    // Refused before the file is opened. A length of exactly 419430400 passes, 419430401 does not.
    if (total && *total > kDownloadCap) {
      failure = "update file is implausibly large \u2014 aborting";
      return false;
    }
    fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    if (fd < 0) {
      failure = "cannot write temp file: " + errno_text(errno);
      return false;
    }
    // An existing file keeps its mode through O_TRUNC; the installer is ours alone.
    ::fchmod(fd, 0700);
    pending.reserve(kWriteBlock);
    return true;
  };
  req.on_body = [&](std::string_view chunk) {
    // Counted before anything is written, so the file never grows past the cap even if the
    // announced length was missing or too small.
    received += chunk.size();
    if (received > kDownloadCap) {
      failure = "download exceeded the size cap \u2014 aborting";
      return false;
    }
    // The transfer hands over 16 KiB at a time; the page cache takes large writes far faster.
    if (pending.size() + chunk.size() > kWriteBlock) {
      if (auto err = write_all(fd, pending.data(), pending.size())) {
        failure = std::move(err);
        return false;
      }
      pending.clear();
    }
    // A chunk this large skips the buffer. Order holds, because any pending bytes would have
    // pushed the sum over the block size and been written just above.
    if (chunk.size() >= kWriteBlock) {
      if (auto err = write_all(fd, chunk.data(), chunk.size())) {
        failure = std::move(err);
        return false;
      }
    } else {
      pending.insert(pending.end(), chunk.begin(), chunk.end());
    }
    if (progress) progress(ApplyDownloading{total, received});
    return true;
  };
  const auto got = client.send(req);
  // The last partial block is still in memory here; without this write the file would lose its
  // tail.
  if (fd >= 0 && !failure && !pending.empty())
    if (auto err = write_all(fd, pending.data(), pending.size())) failure = std::move(err);
  // close can report a write error that was delayed until now, but an earlier failure keeps its
  // own text.
  if (fd >= 0 && ::close(fd) != 0 && !failure) failure = errno_text(errno);
  // Tested before the response, so a stop requested by a callback is reported with its specific
  // reason and not as a general transfer error.
  if (failure) return failure;
  if (!got) return got.error().message;
  if (got->status < 200 || got->status > 299) return "download failed (HTTP " + std::to_string(got->status) + ")";
  if (fd < 0) {
    // An empty body never reached the callbacks: the file is still made.
    const int empty = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    if (empty < 0) return "cannot write temp file: " + errno_text(errno);
    ::close(empty);
  }
  return std::nullopt;
}

Result<std::string> sha256_file(const fs::path& path) {
  auto got = core::sha256_file_hex(path);
  if (!got) return std::unexpected(std::move(got.error()));
  return *got;
}

// Reads lines of the form "<64 hex digits> <name>", where the name may carry a leading '*'. The
// first line that matches wins, a malformed one is skipped, and the digest is returned in lower
// case.
std::optional<std::string> find_sum_line(std::string_view text, std::string_view asset) {
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline is still read: the rest of the text is taken and the loop then
    // ends.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      const std::size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (i > start) fields.push_back(line.substr(start, i - start));
    }
    if (fields.size() < 2) continue;
    std::string_view name = fields[1];
    while (!name.empty() && name.front() == '*') name.remove_prefix(1);
    if (name == asset && hex64(fields[0])) return to_lower(std::string(fields[0]));
  }
  return std::nullopt;
}

// Leaves its files in folder on failure as well as success; cleaning up belongs to the caller.
Result<Applied> apply_update(UpdateChannel channel, bool prefer_arm64, const UpdateTrust& trust,
                                                 const UpdateEndpoints& endpoints, const fs::path& folder,
                                                 const ProgressCallback& progress) {
  auto report = [&](const ApplyProgress& p) {
    if (progress) progress(p);
  };
  report(ApplyStarted{});
  CheckResult checked = check_for_update(channel, prefer_arm64, trust, endpoints);
  if (auto* e = std::get_if<CheckError>(&checked)) return fail("could not check for updates: " + e->text);
  if (std::holds_alternative<NoUpdate>(checked)) return fail("no update is available");
  const UpdateInfo& info = std::get<UpdateInfo>(checked);
  if (!info.asset) return fail("no downloadable build for this platform \u2014 use the release page");
  const Signed* sig = std::get_if<Signed>(&info.verdict);
  std::optional<std::string> expected;
  // A signed manifest is the sole source of the checksum: an asset it does not list ends the run,
  // with no fallback to the checksums file.
  if (sig) {
    const auto it = sig->sha256.find(info.asset->name);
    if (it == sig->sha256.end()) return fail("the signed manifest does not cover this download");
    expected = it->second;
  } else if (trust.enforce) {
    return fail("the release manifest is not signed by Drav \u2014 refusing it");
  } else if (!info.checksums_url) {
    return fail("this release doesn't publish checksums \u2014 update from the release page instead");
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  // Only the last component of the name is used. Joining an absolute path would otherwise discard
  // folder altogether.
  const fs::path installer = folder / fs::path(info.asset->name).filename();
  if (auto failed = download_update(info.asset->url, installer, progress)) return fail(*failed);
  if (!sig) {
    const fs::path sums = folder / "SHA256SUMS";
    // checksums_url has a value here, since the unsigned path returned earlier without one. No
    // progress is passed, so the caller's byte counts describe the installer alone.
    if (auto failed = download_update(*info.checksums_url, sums, nullptr)) return fail(*failed);
    std::ifstream in(sums, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) return fail(errno_text(errno));
    expected = find_sum_line(text.str(), info.asset->name);
    if (!expected) return fail("the release checksums don't cover this download");
  }
  report(ApplyVerifying{});
  const auto actual = sha256_file(installer);
  if (!actual) return std::unexpected(actual.error());
  // The comparison is exact, including letter case. expected is set by now on both paths.
  if (*actual != *expected)
    return fail(sig ? "checksum mismatch \u2014 the download is not the build Drav signed; refusing it"
                               : "checksum mismatch \u2014 refusing to apply a corrupt download");
  return Applied{sig != nullptr, sig ? sig->sequence : 0, installer, info.version};
}

// On success the folder stays, because the returned installer lies in it.
Result<fs::path> apply_update_logged(UpdateChannel channel, bool prefer_arm64,
                                                          const UpdateTrust& trust, const UpdateEndpoints& endpoints,
                                                          const ProgressCallback& progress) {
  // A folder of our own, made fresh: nobody else can have put or swapped a file in it.
  auto folder = make_download_folder();
  if (!folder) return std::unexpected(folder.error());
  auto applied = apply_update(channel, prefer_arm64, trust, endpoints, *folder, progress);
  if (!applied) {
    // The removal error is dropped so that the caller sees why the update failed.
    std::error_code ec;
    fs::remove_all(*folder, ec);
    return std::unexpected(applied.error());
  }
  if (progress) progress(ApplyApplying{});
  // Recorded only after the hash matched, and only for signed releases: an unsigned one carries
  // sequence 0, which would overwrite the last real number. A failed record is logged and the
  // installer is still returned.
  if (applied->signed_release && trust.state_path)
    if (auto failed = record_update_state(*trust.state_path, {applied->tag, applied->sequence}))
      log::warn("drav_update", *failed);
  if (progress) progress(ApplyDone{});
  return applied->installer;
}

Result<fs::path> start_update_apply(UpdateChannel channel, bool prefer_arm64,
                                                        const ProgressCallback& progress) {
  return apply_update_logged(channel, prefer_arm64, trusted_update_key(), builtin_endpoints(), progress);
}

// Success means the process was started; its exit status is not waited for, so a later failure of
// the installer does not show here.
std::optional<std::string> launch_installer(const fs::path& installer) {
  // A session of its own, so it outlives Drav, which it replaces; started as every child is.
  platform::Command cmd(installer.string());
  for (const char* s : kInstallerSwitches) cmd.arg(s);
  cmd.set_stdin(platform::Stdio::null()).set_stdout(platform::Stdio::null()).set_stderr(platform::Stdio::null());
  auto child = cmd.new_session().spawn();
  if (!child) return errno_text(child.error().os_code);
  return std::nullopt;
}

}  // namespace drav::update
