/*
 * Verifies minisign signatures on release manifests and keeps the record of the last applied
 * release. parse_release_manifest checks the fields, rebuilds the signed text with
 * canonical_manifest_payload and tests it against the keys the channel accepts, returning Absent,
 * Rejected or Signed. That verdict feeds the log line and, through rejection_text, the message
 * shown on refusal. read_update_state and record_update_state share one small JSON file holding a
 * version and a sequence, which is what a replay is measured against.
 */
#include "drav/update/signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "drav/core/json/value.h"
#include "drav/core/log.h"

#ifndef DRAV_UPDATE_STABLE_KEY
#define DRAV_UPDATE_STABLE_KEY ""
#endif
#ifndef DRAV_UPDATE_BETA_KEY
#define DRAV_UPDATE_BETA_KEY ""
#endif

namespace drav::update {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kTarget = "drav_update";

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Every four characters yield at most three bytes, and the extra three cover an incomplete last
  // group: 56 characters reserve 45 bytes for a 42-byte key.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, libsodium does not treat leftover characters as an error.
  // The comparison with the end of the text does that, so trailing junk is refused.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits on '\n' and drops one '\r' per line. A final newline adds no empty line, but blank lines
// in between are kept, so line positions stay meaningful. The views point into text, which must
// outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

struct MinisignSignature {
  // True when the signature covers the BLAKE2b digest of the payload instead of the payload
  // itself.
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> sig{};
  std::string trusted_comment;
  // Covers the bytes of sig followed by the trusted comment, which ties the comment to this
  // signature.
  std::array<std::uint8_t, 64> global_sig{};
};

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Expects the four-line minisign layout: untrusted comment, signature, trusted comment, global
// signature. Lines after the fourth are ignored.
std::optional<MinisignSignature> parse_signature(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) return std::nullopt;
  const auto sig = base64_decode(trim(lines[1]));
  const auto global = base64_decode(trim(lines[3]));
  // 74 bytes are a 2-byte algorithm mark, an 8-byte key id and a 64-byte Ed25519 signature; the
  // copies below rely on these exact sizes.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return std::nullopt;
  MinisignSignature s;
  // The case of the second letter decides: "Ed" is the legacy form, "ED" the prehashed one. Legacy
  // is still parsed so that it can be reported as such later.
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd')
    s.prehashed = false;
  else if ((*sig)[0] == 'E' && (*sig)[1] == 'D')
    s.prehashed = true;
  else
    return std::nullopt;
  std::memcpy(s.key_id.data(), sig->data() + 2, 8);
  std::memcpy(s.sig.data(), sig->data() + 10, 64);
  // Not trimmed, unlike the base64 lines, because the global signature is computed over the exact
  // comment bytes.
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(s.global_sig.data(), global->data(), 64);
  return s;
}

// Leaves out quotes, backslashes, spaces and control characters, which lets
// canonical_manifest_payload insert names and tags without JSON escaping.
bool in_signed_alphabet(std::string_view s, std::size_t max) {
  if (s.empty() || s.size() > max) return false;
  for (char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Upper-case digits are refused because the digest enters the signed payload as text, where "AB"
// and "ab" would be different bytes.
bool lower_hex64(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A non-negative value is accepted whether the JSON library stored it as signed or unsigned.
// Negative numbers, fractions and strings give nothing.
std::optional<std::uint64_t> unsigned_of(const json::Value& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return std::uint64_t(v.get<std::int64_t>());
  return std::nullopt;
}

Rejected invalid(std::string text) { return Rejected{{FaultKind::Invalid, std::move(text)}}; }

std::string_view slot_name(KeySlot s) { return s == KeySlot::Stable ? "stable" : "beta"; }

// The tag is logged even when the manifest was rejected, so it may hold arbitrary characters.
// Anything over 40 characters is masked too, although tags up to 128 can be signed.
std::string printable_tag(std::string_view tag) {
  return in_signed_alphabet(tag, 40) ? std::string(tag) : "(unprintable)";
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::string_view channel_name(UpdateChannel c) { return c == UpdateChannel::Stable ? "Stable" : "Beta"; }

std::optional<PublicKey> decode_public_key(std::string_view text) {
  // Repeated calls are fine: sodium_init returns 1 when the library is already initialised, and
  // only a negative result is a failure.
  if (sodium_init() < 0) return std::nullopt;
  // A whole .pub file: the key is the line after the comment.
  for (std::string_view line : lines_of(text)) {
    line = trim(line);
    if (line.empty() || line.starts_with(kUntrusted)) continue;
    const auto bytes = base64_decode(line);
    // 42 bytes are the mark "Ed", an 8-byte key id and a 32-byte Ed25519 key. The first line that
    // is neither blank nor a comment decides the result; later lines are not tried.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
    PublicKey k;
    std::memcpy(k.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(k.key.data(), bytes->data() + 10, 32);
    return k;
  }
  return std::nullopt;
}

// A key that does not decode stays empty, and parse_release_manifest skips it.
UpdateTrust trusted_update_key() {
  UpdateTrust t;
  t.state_path = update_state_path();
  t.stable_key = decode_public_key(DRAV_UPDATE_STABLE_KEY);
  t.beta_key = decode_public_key(DRAV_UPDATE_BETA_KEY);
  // Unsigned, badly signed and replayed releases are refused, never installed.
  t.enforce = true;
  return t;
}

// Only Invalid carries its own detail; the other kinds have fixed wording.
std::string SignatureFault::text() const {
  switch (kind) {
    case FaultKind::NotMinisign:
      return "the signature field is not a minisign signature";
    case FaultKind::Legacy:
      return "legacy (non-prehashed) minisign signature";
    case FaultKind::Invalid:
      return detail;
    case FaultKind::UntrustedKey:
      return "signed by a key this channel does not trust";
    case FaultKind::NoKey:
      return "no key in this build";
    case FaultKind::Altered:
      break;
  }
  return "the manifest was altered after it was signed";
}

// Must match the signer's text byte for byte: no whitespace, keys in alphabetical order, assets
// sorted by name through the map, so their order in the manifest is irrelevant. Tag v1.2.0,
// sequence 7 and no assets would give {"assets":[],"sequence":7,"tag_name":"v1.2.0"}. Nothing is
// escaped here, so names and tag must already have passed in_signed_alphabet.
std::string canonical_manifest_payload(std::string_view tag, std::uint64_t sequence,
                                       const std::map<std::string, std::string>& assets) {
  std::string out = R"({"assets":[)";
  bool first = true;
  for (const auto& [name, sum] : assets) {
    if (!first) out += ',';
    first = false;
    out += R"({"name":")" + name + R"(","sha256":")" + sum + R"("})";
  }
  out += R"(],"sequence":)" + std::to_string(sequence) + R"(,"tag_name":")" + std::string(tag) + R"("})";
  return out;
}

ManifestVerdict parse_release_manifest(std::string_view body, UpdateChannel channel, const UpdateTrust& trust) {
  const auto doc = json::parse_value(body);
  if (!doc) return invalid("the manifest is not JSON");
  const json::Value& v = *doc;
  if (!v.is_object()) return invalid("the manifest is not JSON");
  const auto sig_it = v.find("signature");
  // Absent means there is no signature field at all. A field that is null, not a string or
  // malformed is Rejected as NotMinisign instead.
  if (sig_it == v.end()) return Absent{};
  if (sodium_init() < 0) return Rejected{{FaultKind::NoKey, {}}};
  std::optional<MinisignSignature> sig;
  if (sig_it->is_string()) sig = parse_signature(sig_it->get_ref<const std::string&>());
  if (!sig) return Rejected{{FaultKind::NotMinisign, {}}};
  const auto tag_it = v.find("tag_name");
  if (tag_it == v.end() || !tag_it->is_string() || !in_signed_alphabet(tag_it->get_ref<const std::string&>(), 128))
    return invalid("tag_name missing or outside the signed alphabet");
  const std::string& tag = tag_it->get_ref<const std::string&>();
  const auto seq_it = v.find("sequence");
  std::optional<std::uint64_t> sequence;
  if (seq_it != v.end()) sequence = unsigned_of(*seq_it);
  if (!sequence) return invalid("sequence missing or not an unsigned integer");
  const auto assets_it = v.find("assets");
  if (assets_it == v.end() || !assets_it->is_array() || assets_it->empty()) return invalid("assets missing or empty");
  std::map<std::string, std::string> sums;
  // One bad entry rejects the whole manifest, since the payload has to contain every asset.
  for (const auto& a : *assets_it) {
    const json::Value* name = nullptr;
    const json::Value* sum = nullptr;
    if (a.is_object()) {
      if (auto n = a.find("name"); n != a.end()) name = &*n;
      if (auto s = a.find("sha256"); s != a.end()) sum = &*s;
    }
    if (!name || !name->is_string() || !in_signed_alphabet(name->get_ref<const std::string&>(), 128))
      return invalid("an asset name is missing or outside the signed alphabet");
    if (!sum || !sum->is_string() || !lower_hex64(sum->get_ref<const std::string&>()))
      return invalid("an asset carries no lower-case sha256");
    // emplace keeps the first entry and reports false for a repeated name, so a second checksum
    // for the same file cannot be dropped silently.
    if (!sums.emplace(name->get<std::string>(), sum->get<std::string>()).second)
      return invalid("an asset is listed twice");
  }
  const std::string payload = canonical_manifest_payload(tag, *sequence, sums);
  // The stable key is accepted on both channels, the beta key only on Beta. The entries point into
  // trust and are not copies.
  std::vector<std::pair<KeySlot, const std::optional<PublicKey>*>> keys{{KeySlot::Stable, &trust.stable_key}};
  if (channel == UpdateChannel::Beta) keys.push_back({KeySlot::Beta, &trust.beta_key});
  bool any_key = false;
  for (const auto& [slot, key] : keys) {
    if (!*key) continue;
    any_key = true;
    const PublicKey& k = **key;
    // The key id selects the key. After a match the result is final: a failed check returns at
    // once and does not try the next key.
    if (k.key_id != sig->key_id) continue;
    // Tested after the key match, so a legacy signature from an unknown key is reported as
    // UntrustedKey, not Legacy.
    if (!sig->prehashed) return Rejected{{FaultKind::Legacy, {}}};
    std::array<std::uint8_t, 64> digest{};
    // Unkeyed 64-byte BLAKE2b, the digest that minisign signs in prehashed mode.
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(payload.data()),
                       payload.size(), nullptr, 0);
    if (crypto_sign_verify_detached(sig->sig.data(), digest.data(), digest.size(), k.key.data()) != 0)
      return Rejected{{FaultKind::Altered, {}}};
    // Rebuilds the input of the global signature: the 64 signature bytes, then the trusted
    // comment. Both signatures must verify before the manifest counts as Signed.
    std::vector<std::uint8_t> global(sig->sig.begin(), sig->sig.end());
    global.insert(global.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
    if (crypto_sign_verify_detached(sig->global_sig.data(), global.data(), global.size(), k.key.data()) != 0)
      return Rejected{{FaultKind::Altered, {}}};
    return Signed{slot, *sequence, std::move(sums)};
  }
  // Separates "keys exist but none has this id" from "no usable key for this channel".
  return Rejected{{any_key ? FaultKind::UntrustedKey : FaultKind::NoKey, {}}};
}

std::string rejection_text(const ManifestRejection& r) {
  if (std::holds_alternative<NotSigned>(r)) return "the release manifest is not signed by Drav \u2014 refusing it";
  if (auto* s = std::get_if<SignatureRejection>(&r))
    return "the release manifest's signature is not Drav's (" + s->fault.text() + ") \u2014 refusing it";
  const auto& p = std::get<Replay>(r);
  return "the release manifest (sequence " + std::to_string(p.sequence) +
         ") is older than the one this install last applied (" + std::to_string(p.last_applied) +
         ") \u2014 refusing a replayed manifest";
}

// Writes one line per verdict. Absent and a good signature go out as info, a replay or a bad
// signature as a warning. The replay flag matters only for a Signed verdict.
void log_manifest_verdict(UpdateChannel channel, std::string_view tag, const ManifestVerdict& verdict, bool replay,
                          std::uint64_t last_applied, bool enforced) {
  const std::string tail = " channel=" + std::string(channel_name(channel)) + " tag=" + printable_tag(tag) +
                           " enforced=" + (enforced ? "true" : "false");
  if (std::holds_alternative<Absent>(verdict)) return log::info(kTarget, "manifest_signature=absent" + tail);
  if (auto* s = std::get_if<Signed>(&verdict)) {
    const std::string head = "manifest_signature=ok slot=" + std::string(slot_name(s->slot)) +
                             " sequence=" + std::to_string(s->sequence);
    if (replay) return log::warn(kTarget, head + " replay_of=" + std::to_string(last_applied) + tail);
    return log::info(kTarget, head + tail);
  }
  log::warn(kTarget, "manifest_signature=bad reason=\"" + std::get<Rejected>(verdict).fault.text() + "\"" + tail);
}

// The first variable that is set and non-empty wins, so XDG_DATA_HOME overrides APPDATA even where
// both exist. With none of the four there is no path, and check_for_update does no replay
// comparison.
std::optional<fs::path> update_state_path() {
  if (auto x = env("XDG_DATA_HOME")) return fs::path(*x) / "drav" / "update-state.json";
  if (auto a = env("APPDATA")) return fs::path(*a) / "drav" / "update-state.json";
  if (auto h = env("HOME")) return fs::path(*h) / ".local" / "share" / "drav" / "update-state.json";
  if (auto u = env("USERPROFILE")) return fs::path(*u) / ".local" / "share" / "drav" / "update-state.json";
  return std::nullopt;
}

// A missing, unreadable or incomplete record gives nothing; only text that is not JSON is also
// logged.
std::optional<UpdateState> read_update_state(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  const std::string text = ss.str();
  const auto doc = json::parse_value(text);
  if (!doc) {
    log::warn(kTarget, "update-state record does not parse (" + std::to_string(text.size()) + " bytes) \u2014 ignored");
    return std::nullopt;
  }
  if (!doc->is_object()) return std::nullopt;
  const auto ver = doc->find("version");
  const auto seq = doc->find("sequence");
  if (ver == doc->end() || !ver->is_string() || seq == doc->end()) return std::nullopt;
  const auto n = unsigned_of(*seq);
  if (!n) return std::nullopt;
  return UpdateState{ver->get<std::string>(), *n};
}

// Returns the error text, so an empty optional means success. The record is written to a temporary
// file and renamed over the old one, so a reader sees either the old or the new content, never
// half of it.
std::optional<std::string> record_update_state(const fs::path& path, const UpdateState& state) {
  const fs::path dir = path.parent_path();
  if (dir.empty()) return "the update-state path has no parent";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return "create " + dir.string() + ": " + ec.message();
  json::Value v = json::Value::object();
  v["sequence"] = state.sequence;
  v["version"] = state.version;
  const std::string text = json::write_value_text(v, true);
  // Placed in the target directory because rename cannot cross file systems; the process id keeps
  // two processes from writing to the same temporary file.
  const fs::path tmp = dir / (".update-state.json.tmp-" + std::to_string(::getpid()));
  // Takes the error number as a value because unlink may overwrite errno before the message is
  // built.
  auto fail = [&](int err) -> std::optional<std::string> {
    ::unlink(tmp.c_str());
    return "could not record the applied manifest: " + std::string(std::strerror(err));
  };
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A signal that interrupts the write before any byte is written is no failure, so the same
    // range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before close, which may change errno. A write of zero bytes sets no errno, so it is
      // reported as EIO and the loop cannot spin.
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      return fail(err);
    }
    // write may accept only part of the data; the next round continues from this offset.
    done += std::size_t(n);
  }
  // The order matters: the data is flushed first, and rename runs only if that succeeded, so the
  // old record is not replaced by content that may not have reached the disk.
  if (::fsync(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(err);
  }
  ::close(fd);
  return std::nullopt;
}

}  // namespace drav::update
