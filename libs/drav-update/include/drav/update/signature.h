#pragma once
// The signed part of a release document: a Minisign signature over a canonical summary of the
// version, a sequence number and every asset's SHA-256, checked against the keys a channel
// trusts; and the record of the last manifest applied, against which replays are caught.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace drav::update {

enum class UpdateChannel : std::uint8_t { Stable, Beta };
// "Stable", "Beta".
std::string_view channel_name(UpdateChannel c);

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};
// Minisign public-key text (the 56-character base64 line, or the whole .pub file).
std::optional<PublicKey> decode_public_key(std::string_view text);

enum class KeySlot : std::uint8_t { Stable, Beta };

struct UpdateTrust {
  std::optional<std::filesystem::path> state_path;
  std::optional<PublicKey> stable_key;
  std::optional<PublicKey> beta_key;
  bool enforce = false;
};

// The built-in keys (build constants), the state path, enforcing on.
UpdateTrust trusted_update_key();

enum class FaultKind : std::uint8_t { NotMinisign, Legacy, Invalid, UntrustedKey, NoKey, Altered };
struct SignatureFault {
  FaultKind kind = FaultKind::NotMinisign;
  std::string detail;  // the validation text, with Invalid
  std::string text() const;
};

struct Absent {};
struct Signed {
  KeySlot slot = KeySlot::Stable;
  std::uint64_t sequence = 0;
  std::map<std::string, std::string> sha256;  // asset name to checksum
};
struct Rejected {
  SignatureFault fault;
};
using ManifestVerdict = std::variant<Absent, Signed, Rejected>;

ManifestVerdict parse_release_manifest(std::string_view body, UpdateChannel channel, const UpdateTrust& trust);

std::string canonical_manifest_payload(std::string_view tag, std::uint64_t sequence,
                                       const std::map<std::string, std::string>& assets);

// Refusals of an enforcing trust configuration.
struct NotSigned {};
struct SignatureRejection {
  SignatureFault fault;
};
struct Replay {
  std::uint64_t sequence = 0;
  std::uint64_t last_applied = 0;
};
using ManifestRejection = std::variant<NotSigned, SignatureRejection, Replay>;
std::string rejection_text(const ManifestRejection& r);

void log_manifest_verdict(UpdateChannel channel, std::string_view tag, const ManifestVerdict& verdict, bool replay,
                          std::uint64_t last_applied, bool enforced);

struct UpdateState {
  std::string version;
  std::uint64_t sequence = 0;
};
std::optional<std::filesystem::path> update_state_path();
std::optional<UpdateState> read_update_state(const std::filesystem::path& path);
// An error text, or nothing on success.
std::optional<std::string> record_update_state(const std::filesystem::path& path, const UpdateState& state);

}  // namespace drav::update
