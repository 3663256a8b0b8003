#include "agent/relay_client/wire/records/skill_text.h"

#include <mutex>

namespace drav::relay {

namespace {
std::mutex g_mutex;
SkillProvider g_provider{nullptr, &read_skill_summary_name};

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}
}  // namespace

void set_skill_provider(SkillProvider provider) {
  std::lock_guard lock(g_mutex);
  if (!provider.summary_name) provider.summary_name = &read_skill_summary_name;
  g_provider = provider;
}

SkillProvider skill_provider() {
  std::lock_guard lock(g_mutex);
  return g_provider;
}

std::string read_skill_summary_name(std::string_view name, std::string_view text) {
  auto next_line = [&text]() {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    return trim_ascii(line);
  };
  if (next_line() != "---") return std::string(name);
  while (!text.empty()) {
    std::string_view line = next_line();
    if (line == "---") break;
    if (line.starts_with("name:")) {
      std::string_view v = trim_ascii(line.substr(5));
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      return std::string(v);
    }
  }
  return std::string(name);
}

std::optional<std::string> builtin_skill_text(std::string_view name, const SkillProvider& provider) {
  if (!provider.builtin_skill_files) return std::nullopt;
  auto summary = provider.summary_name ? provider.summary_name : &read_skill_summary_name;
  for (auto& [file_name, text] : provider.builtin_skill_files()) {
    if (summary(file_name, text) == name) return std::move(text);
  }
  return std::nullopt;
}

std::optional<std::string> builtin_skill_text(std::string_view name) { return builtin_skill_text(name, skill_provider()); }

}  // namespace drav::relay
