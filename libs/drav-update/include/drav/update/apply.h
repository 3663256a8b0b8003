#pragma once
// An offered release turned into a verified installer on disk: the check again, the checksum
// to trust, a capped download into a private folder, the hash, and the installer's start.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "drav/core/result.h"
#include "drav/update/check.h"

namespace drav::update {

struct ApplyStarted {};
struct ApplyDownloading {
  std::optional<std::uint64_t> total;
  std::uint64_t done = 0;
};
struct ApplyVerifying {};
struct ApplyApplying {};
struct ApplyDone {};
using ApplyProgress = std::variant<ApplyStarted, ApplyDownloading, ApplyVerifying, ApplyApplying, ApplyDone>;
using ProgressCallback = std::function<void(const ApplyProgress&)>;

inline constexpr std::uint64_t kDownloadCap = 419430400;  // 400 MiB

struct Applied {
  bool signed_release = false;
  std::uint64_t sequence = 0;
  std::filesystem::path installer;
  std::string tag;
};

// A fresh folder of this process ("drav-update-<pid>-XXXXXX", mode 0700) under $TMPDIR or /tmp.
Result<std::filesystem::path> make_download_folder();

std::optional<std::string> download_update(const std::string& url, const std::filesystem::path& dest,
                                           const ProgressCallback& progress);
Result<std::string> sha256_file(const std::filesystem::path& path);
std::optional<std::string> find_sum_line(std::string_view checksums, std::string_view asset);

Result<Applied> apply_update(UpdateChannel channel, bool prefer_arm64, const UpdateTrust& trust,
                                                 const UpdateEndpoints& endpoints,
                                                 const std::filesystem::path& folder,
                                                 const ProgressCallback& progress);
Result<std::filesystem::path> apply_update_logged(UpdateChannel channel, bool prefer_arm64,
                                                                      const UpdateTrust& trust,
                                                                      const UpdateEndpoints& endpoints,
                                                                      const ProgressCallback& progress);
// The built-in trust and addresses.
Result<std::filesystem::path> start_update_apply(UpdateChannel channel, bool prefer_arm64,
                                                                     const ProgressCallback& progress);

inline constexpr const char* kInstallerSwitches[] = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                                                     "/FORCECLOSEAPPLICATIONS"};
// Starts the installer in a session of its own with the four switches and returns at once.
std::optional<std::string> launch_installer(const std::filesystem::path& installer);

}  // namespace drav::update
