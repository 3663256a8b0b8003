#pragma once
// Asks the update server whether the channel offers a newer build, and which file of it this
// machine takes and how its checksum is verified.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drav/update/signature.h"

namespace drav::update {

// The built-in addresses (build constants); tests aim them at loopback.
struct UpdateEndpoints {
  std::string server;          // default base, no path
  std::string latest;          // server + "/latest.json"
  std::string storage_prefix;  // rewritten to the server
  std::string running_version;
};
UpdateEndpoints builtin_endpoints();

struct ReleaseAsset {
  std::string name;
  std::string url;
};

struct UpdateInfo {
  std::string version;
  std::string release_page;
  std::optional<ReleaseAsset> asset;
  std::optional<std::string> checksums_url;
  ManifestVerdict verdict;
};

struct NoUpdate {};
struct CheckError {
  std::string text;
};
using CheckResult = std::variant<UpdateInfo, NoUpdate, CheckError>;

std::string channel_manifest_url(UpdateChannel channel, const UpdateEndpoints& endpoints);

struct HttpStatus {
  long status = 0;
};
struct NetworkFailure {
  std::string text;
};
using FetchResult = std::variant<std::string, HttpStatus, NetworkFailure>;
FetchResult fetch_update_json(const std::string& url);

struct ReleaseDocument {
  std::string version;
  std::string release_page;
  std::vector<ReleaseAsset> assets;
};
std::optional<ReleaseDocument> parse_release_json(std::string_view body);

std::optional<std::array<std::uint64_t, 3>> parse_version_triple(std::string_view text);

// Windows installers and archives, ARM64-marked ones first when preferred.
std::optional<ReleaseAsset> pick_platform_asset(const std::vector<ReleaseAsset>& assets, bool prefer_arm64);
std::optional<std::string> find_checksums_asset(const std::vector<ReleaseAsset>& assets, std::string_view chosen);
std::string rewrite_asset_url(const std::string& url, const UpdateEndpoints& endpoints);

CheckResult check_for_update(UpdateChannel channel, bool prefer_arm64, const UpdateTrust& trust,
                             const UpdateEndpoints& endpoints);
// Whether this machine's own processor is ARM64.
bool native_arm64();
// The built-in trust and addresses, this machine's preference.
CheckResult run_update_check(UpdateChannel channel);

}  // namespace drav::update
