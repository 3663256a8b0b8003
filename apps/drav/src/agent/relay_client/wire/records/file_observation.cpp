/*
 * Builds comparable identities for files, both where they are and what they hold, on this machine
 * or a remote one. A local look hashes the file directly; a remote look runs a generated command
 * whose three output lines are parsed back. Both pack the digest in the same byte order, so
 * same_content can compare looks of either kind. Zero in the time or digest field means unknown,
 * and the comparison depends on that.
 */
#include "agent/relay_client/wire/records/file_observation.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include <nlohmann/json.hpp>

#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/sha256.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/file_io.h"

namespace drav::relay {

namespace {

constexpr unsigned __int128 kU128Max = ~static_cast<unsigned __int128>(0);

// Reader for the mtime_ns field: returns the error text, or none on success, and leaves out
// untouched on failure. A JSON number is refused, since the field travels as a decimal string.
std::optional<std::string> read_mtime(const json::Value& v, unsigned __int128& out) {
  if (!v.is_string()) return "invalid type: " + json::found_text(v) + ", expected a string";
  auto r = parse_u128(v.get_ref<const std::string&>());
  if (!r) return r.error().message;
  out = *r;
  return std::nullopt;
}

}  // namespace

std::string u128_to_string(unsigned __int128 v) {
  // The largest value, 2^128 - 1, has 39 digits, so 40 bytes are enough. No terminator is needed
  // because the string is built from a range.
  char buf[40];
  char* p = buf + sizeof buf;
  // The body runs at least once, so 0 gives "0" and not an empty string.
  do {
    *--p = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  return std::string(p, buf + sizeof buf);
}

Result<unsigned __int128> parse_u128(std::string_view s) {
  if (s.empty()) return fail("cannot parse integer from empty string");
  if (s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return fail("invalid digit found in string");
  unsigned __int128 x = 0;
  bool overflow = false;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return fail("invalid digit found in string");
    const unsigned d = static_cast<unsigned>(ch - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently. The same test
    // with a maximum of 255: for d = 6 the bound is 249 / 10 = 24, so x = 25 is refused (256),
    // while d = 5 gives a bound of 25 and 255 fits.
    if (!overflow && (x > (kU128Max - d) / 10)) overflow = true;
    if (!overflow) x = x * 10 + d;
  }
  // A bad digit anywhere wins over the overflow, as the standard integer parser reports it.
  if (overflow) return fail("number too large to fit in target type");
  return x;
}

const json::TypeDesc& json_desc(json::Tag<FileVersion>) {
  static const json::TypeDesc d = json::record<FileVersion>("FileVersion")
                                      .field<&FileVersion::len>("len")
                                      .field<&FileVersion::mtime_ns>("mtime_ns", json::as_decimal_string,
                                                                     json::read_with(&read_mtime))
                                      .field<&FileVersion::hash64>("hash64")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<Observation>) {
  static const json::TypeDesc d =
      json::tagged<Observation>("Observation", "obs").carries<0>("present").unit<1>("absent").done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<TargetScope>) {
  static const json::TypeDesc d = json::keyed<TargetScope>("TargetScope").unit<0>("local").value<1>("remote").done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<TargetKey>) {
  static const json::TypeDesc d = json::record<TargetKey>("TargetKey")
                                      .field<&TargetKey::scope>("scope")
                                      .field<&TargetKey::path>("path")
                                      .done();
  return d;
}

bool TargetKey::operator<(const TargetKey& o) const {
  // Local keys sort before remote ones; remote keys then go by machine name, and ties by path. Two
  // keys are equivalent here exactly when == holds, as an ordered container expects.
  if (scope.index() != o.scope.index()) return scope.index() < o.scope.index();
  if (!scope.is_local()) {
    const auto& a = std::get<1>(scope);
    const auto& b = std::get<1>(o.scope);
    if (a != b) return a < b;
  }
  return path < o.path;
}

std::uint64_t hash64_of_digest(const unsigned char* digest) {
  std::uint64_t h = 0;
  // Going from byte 7 down leaves byte 0 lowest: a digest starting 01 02 followed by six zero
  // bytes gives 0x0201.
  for (int i = 7; i >= 0; --i) h = (h << 8) | digest[i];
  return h;
}

Observation observe_local_file(const std::filesystem::path& path) {
  core::Sha256 hasher;
  auto facts = core::read_file_chunks(
      path, [&](std::span<const char> chunk) { hasher.update(std::string_view(chunk.data(), chunk.size())); });
  // A read that fails drops whatever was hashed so far; a partial digest is not returned.
  if (!facts) return observation::Absent{};
  auto digest = hasher.finish();
  FileVersion v;
  v.len = facts->size;
  // Negative seconds would become a huge number in the unsigned cast, so the time stays 0, meaning
  // unknown.
  if (facts->mtime_sec >= 0) {
    v.mtime_ns = static_cast<unsigned __int128>(facts->mtime_sec) * 1000000000u +
                 static_cast<unsigned __int128>(facts->mtime_nsec);
  }
  v.hash64 = hash64_of_digest(digest.data());
  return v;
}

std::string local_target_path(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path abs = path.is_absolute() ? path : fs::absolute(path, ec);
  if (ec) abs = path;
  if (auto real = platform::real_path(abs)) return real->string();
  fs::path norm = abs.lexically_normal();
  std::string name = norm.filename().string();
  fs::path parent = norm.parent_path();
  // A normalized path ending in a slash has no file name, so there is nothing to join to a parent.
  if (name.empty()) return norm.string();
  // Resolves links in the part of the parent that exists, so a file not created yet gets the path
  // it will have later: if /l links to /d, /l/new.txt becomes /d/new.txt.
  fs::path canon = fs::weakly_canonical(parent, ec);
  if (ec) canon = parent;
  return (canon / name).string();
}

std::string remote_target_path(std::string_view path) {
  while (!path.empty() && (path.front() == ' ' || path.front() == '\t' || path.front() == '\n' || path.front() == '\r'))
    path.remove_prefix(1);
  while (!path.empty() && (path.back() == ' ' || path.back() == '\t' || path.back() == '\n' || path.back() == '\r'))
    path.remove_suffix(1);
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> segs;
  std::size_t start = 0;
  // The <= lets the text after the last slash through; after a trailing slash that segment is
  // empty and is dropped.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view seg = path.substr(start, slash - start);
    if (seg.empty() || seg == ".") {
    } else if (seg == "..") {
      // At the root of an absolute path ".." is dropped, while a relative path keeps it:
      // "/a/../../b" gives "/b", and "../a/../../b" gives "../../b". This works on the text only,
      // so remote links are not followed.
      if (!segs.empty() && segs.back() != "..") segs.pop_back();
      else if (!absolute) segs.push_back(seg);
    } else {
      segs.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (i) out += '/';
    out += segs[i];
  }
  return out;
}

namespace {

std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::uint64_t> parse_u64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t x = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned d = static_cast<unsigned>(c - '0');
    // Same check before multiplying as in parse_u128, but bad digits and overflow both give none,
    // and a leading "+" is not accepted.
    if (x > (UINT64_MAX - d) / 10) return std::nullopt;
    x = x * 10 + d;
  }
  return x;
}

int hex_val(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string remote_observation_command(std::string_view path) {
  const std::string q = platform::shell_single_quote(path);
  // The line order is what read_remote_observation expects: count, digest, time. Redirecting into
  // wc keeps the file name out of its output. The 16 characters cut from the digest are its first
  // 8 bytes. The second sha and stat forms serve systems without the GNU tools.
  return "wc -c < " + q + "; (sha256sum -- " + q + " 2>/dev/null || shasum -a 256 -- " + q +
         " 2>/dev/null) | cut -c1-16; (stat -c %Y -- " + q + " 2>/dev/null || stat -f %m -- " + q +
         " 2>/dev/null)";
}

std::optional<Observation> read_remote_observation(std::string_view output) {
  if (output.starts_with("<ssh")) return std::nullopt;
  std::string_view lines[3];
  for (auto& line : lines) {
    // When no newline is left, the line takes the rest and later lines are empty, so short output
    // needs no separate check.
    std::size_t nl = output.find('\n');
    line = output.substr(0, nl);
    output = nl == std::string_view::npos ? std::string_view() : output.substr(nl + 1);
  }
  // Trimmed because some wc versions pad the count with spaces. Without a number here the file
  // counts as absent and the other two lines are ignored.
  auto len = parse_u64(trim(lines[0]));
  if (!len) return Observation(observation::Absent{});
  FileVersion v;
  v.len = *len;
  std::string_view hex = lines[1];
  if (hex.size() >= 16) {
    std::uint64_t h = 0;
    bool ok = true;
    // Takes the hex pairs from last to first to match hash64_of_digest. A character that is not
    // hex leaves hash64 at 0, so the comparison falls back to the time.
    for (int i = 7; i >= 0 && ok; --i) {
      int hi = hex_val(hex[static_cast<std::size_t>(2 * i)]);
      int lo = hex_val(hex[static_cast<std::size_t>(2 * i + 1)]);
      if (hi < 0 || lo < 0) ok = false;
      else h = (h << 8) | static_cast<std::uint64_t>(hi * 16 + lo);
    }
    if (ok) v.hash64 = h;
  }
  // The time line: whole seconds; a product beyond the width saturates.
  if (auto secs = parse_u128(trim(lines[2]))) {
    constexpr unsigned __int128 kBillion = 1000000000u;
    v.mtime_ns = *secs > kU128Max / kBillion ? kU128Max : *secs * kBillion;
  }
  return Observation(v);
}

bool same_content(const Observation& recorded, const Observation& fresh) {
  const FileVersion* a = recorded.version();
  const FileVersion* b = fresh.version();
  if (!a || !b) return !a && !b;
  if (a->len != b->len) return false;
  // When both digests are known they decide alone, so a file whose time changed but whose bytes
  // did not still counts as the same.
  if (a->hash64 != 0 && b->hash64 != 0) return a->hash64 == b->hash64;
  // Without two digests the times decide, and an unknown time on either side leaves equal length
  // as enough: times 5 and 0 match, 5 and 6 do not.
  return a->mtime_ns == 0 || b->mtime_ns == 0 || a->mtime_ns == b->mtime_ns;
}

}  // namespace drav::relay
