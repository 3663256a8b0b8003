#include "agent/relay_client/turn/known_secrets.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "agent/mcp/key_store.h"
#include "agent/mcp/provider_keys.h"
#include "drav/core/file_read.h"
#include "drav/core/redaction.h"
#include "drav/core/unicode.h"
#include "settings/data_dirs.h"
#include "startup/session_secrets.h"

namespace drav::relay {
namespace {

// The folder under the home folder that older copies used, when it is not `own` itself.
std::optional<std::filesystem::path> older_folder(const std::filesystem::path& own, const char* under_home) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') home = std::getenv("USERPROFILE");
  if (home == nullptr || *home == '\0') return std::nullopt;
  std::filesystem::path older = std::filesystem::path(home) / under_home;
  if (older == own) return std::nullopt;
  return older;
}

}  // namespace

std::vector<std::string> known_secret_values() {
  std::vector<std::string> out;
  auto add = [&out](std::string_view v) {
    v = core::trim(v);
    if (v.size() >= kShortestMaskedSecret) out.emplace_back(v);
  };
  // The relay token is the variable's or the saved file's: both are taken below.
  for (std::string_view name : {app::kTokenVar, app::kApiKeyVar})
    if (auto v = app::credential_env_var(name)) add(*v);
  // The files the secret-file rules name: the data and configuration folders' own, and an
  // older copy's under the home folder.
  const std::filesystem::path data = settings::user_data_root();
  if (auto saved = core::read_utf8_file(data / "auth_token")) add(*saved);
  if (auto older = older_folder(data, ".local/share/drav"))
    if (auto saved = core::read_utf8_file(*older / "auth_token")) add(*saved);
  for (const auto& [name, value] : agent::mcp::read_keys_file()) add(value);
  if (auto older = older_folder(settings::config_dir(), ".drav"))
    if (auto text = core::read_utf8_file(*older / "keys.json"))
      // Every secret an older copy kept, even beside a member this copy would not keep.
      for (const auto& [name, value] : agent::mcp::read_keys_text(*text).keys) add(value);
  for (const auto& [id, key] : agent::mcp::saved_provider_keys()) add(key);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::pair<std::string, std::size_t> mask_exact_values(std::string text, const std::vector<std::string>& values) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const auto& v : values) {
    if (v.empty()) continue;
    for (std::size_t at = text.find(v); at != std::string::npos; at = text.find(v, at + 1))
      spans.emplace_back(at, at + v.size());
  }
  if (spans.empty()) return {std::move(text), 0};
  std::sort(spans.begin(), spans.end());
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0, count = 0;
  for (std::size_t i = 0; i < spans.size();) {
    const std::size_t begin = spans[i].first;
    std::size_t end = spans[i].second;
    for (++i; i < spans.size() && spans[i].first < end; ++i) end = std::max(end, spans[i].second);
    out.append(text, copied, begin - copied);
    out += core::kRedactedMarker;
    copied = end;
    ++count;
  }
  out.append(text, copied);
  return {std::move(out), count};
}

}  // namespace drav::relay
