#include "agent/ui/markdown_view/pending_kit.h"

#include <algorithm>
#include <cctype>

#include "agent/ui/links.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/opener.h"
#include <imgui.h>
#include "settings/settings_store.h"

namespace drav::agent {
namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
}  // namespace

HttpUrlCheck check_http_request_url(std::string_view url) {
  while (!url.empty() && (url.front() == ' ' || (url.front() >= '\t' && url.front() <= '\r'))) url.remove_prefix(1);
  while (!url.empty() && (url.back() == ' ' || (url.back() >= '\t' && url.back() <= '\r'))) url.remove_suffix(1);
  HttpUrlCheck r;
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) {
    r.refusal = "not a URL";
    return r;
  }
  const std::string scheme = lower(url.substr(0, sep));
  if (scheme != "http" && scheme != "https") {
    r.refusal = "only http and https are allowed";
    return r;
  }
  const std::string host = link_host(url);
  if (host.empty()) {
    r.refusal = "the URL has no host";
    return r;
  }
  // The URL standard's forbidden host code points (an IPv6 address keeps its colons).
  std::string_view authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  const bool ipv6 = authority.starts_with('[');
  for (char c : host) {
    const bool forbidden = static_cast<unsigned char>(c) < 0x20 || std::string_view(" #/<>?@[\\]^|").find(c) != std::string_view::npos ||
                           (c == ':' && !ipv6);
    const bool ipv6_char = std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
    if (ipv6 ? !ipv6_char : forbidden) {
      r.refusal = "the URL's host is not valid";
      return r;
    }
  }
  r.accepted = true;
  r.public_host = !(host == "localhost" || host.ends_with(".localhost") || host.starts_with("127.") ||
                    host == "0.0.0.0" || host == "::1");
  return r;
}

std::string shorten_link_for_notice(std::string_view text) {
  if (core::char_count(text) <= 72) return std::string(text);
  return std::string(core::truncate_chars(text, 52)) + "…" + std::string(core::tail_chars(text, 16));
}

float agent_text_size_for(float font_size) { return std::clamp(font_size, 12.0f, 20.0f) - 2.0f; }
float agent_text_size() { return agent_text_size_for(settings::settings_snapshot()->font_size); }

std::string normalize_markdown_source(std::string_view text) {
  if (text.find("```") == std::string_view::npos && text.find("~~~") == std::string_view::npos)
    return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  std::size_t fence_indent = 0;
  std::string fence;  // the open fence's marker, empty outside a fence
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    std::size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
    std::string_view line = text.substr(pos, next - pos);
    std::size_t indent = 0;
    while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t')) ++indent;
    std::string_view body = line.substr(indent);
    if (fence.empty()) {
      if (indent > 0 && (body.starts_with("```") || body.starts_with("~~~"))) {
        fence = std::string(body.substr(0, 3));
        fence_indent = indent;
        out += body;
      } else {
        out += line;
      }
    } else if (body.starts_with(fence)) {
      out += body;
      fence.clear();
    } else {
      out += line.substr(std::min(indent, fence_indent));
    }
    pos = next;
  }
  return out;
}

void set_link_notice(LinkPrompt& prompt, std::string text) { prompt.notice = std::move(text); }

void open_link_with_feedback(LinkPrompt& prompt, std::string_view link) {
  const std::string shown = shorten_link_for_notice(link);
  if (platform::external_open_disabled()) {
    set_link_notice(prompt, "Could not open " + shown + " — external opening is turned off");
    return;
  }
  if (link.starts_with('-')) {
    set_link_notice(prompt, "Could not open " + shown + " — it begins with \"-\"");
    return;
  }
  auto cmd = platform::scrubbed_command("xdg-open");
  cmd.arg(std::string(link));
  cmd.set_stdin(platform::Stdio::null());
  auto out = cmd.output();
  if (!out) set_link_notice(prompt, "Could not open " + shown + " — " + out.error().message);
  else if (!out->status.success())
    set_link_notice(prompt, "Could not open " + shown + " — xdg-open exited with status " +
                                std::to_string(out->status.code()));
  else set_link_notice(prompt, "Opening " + shown);
}

void set_line_spacing() {
  const float size = agent_text_size();
  const float row = ImGui::GetTextLineHeight();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, std::max(0.0f, 1.51f * size - row)));
}

}  // namespace drav::agent
