/*
 * Checks whether a link's URL may be used and works out the line spacing of Markdown text. The URL
 * check adds a test of the host's characters to the relay's own verdict.
 */
#include "agent/ui/helpers/pending_kit.h"

#include <algorithm>
#include <cctype>
#include <variant>

#include "agent/relay_client/guards/url_check.h"
#include "agent/ui/helpers/links.h"
#include "drav/core/utf8.h"
#include "agent/ui/helpers/text_fit.h"
#include <imgui.h>

namespace drav::agent {

HttpUrlCheck check_http_request_url(std::string_view url) {
  HttpUrlCheck r;
  const auto verdict = relay::check_http_request_url(url);
  if (const auto* refusal = std::get_if<std::string>(&verdict)) {
    r.refusal = *refusal;
    return r;
  }
  // A link must also have a host the URL standard allows (an IPv6 address keeps its colons).
  while (!url.empty() && (url.front() == ' ' || (url.front() >= '\t' && url.front() <= '\r'))) url.remove_prefix(1);
  while (!url.empty() && (url.back() == ' ' || (url.back() >= '\t' && url.back() <= '\r'))) url.remove_suffix(1);
  std::string_view authority = url.substr(url.find("://") + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Drops any user part so that a bracketed address comes first: "user@[::1]:80" becomes
  // "[::1]:80".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  const bool ipv6 = authority.starts_with('[');
  for (char c : link_host(url)) {
    // The cast matters where char is signed: bytes of 0x80 and above would otherwise be negative
    // and count as control characters.
    const bool forbidden = static_cast<unsigned char>(c) < 0x20 || std::string_view(" #/<>?@[\\]^|").find(c) != std::string_view::npos ||
                           (c == ':' && !ipv6);
    const bool ipv6_char = std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
    if (ipv6 ? !ipv6_char : forbidden) {
      r.refusal = "the URL's host is not valid";
      return r;
    }
  }
  r.accepted = true;
  r.public_host = std::get<relay::UrlVerdict>(verdict).remote;
  return r;
}

MarkdownSpacing markdown_spacing_for(float font_size, float body_line_height) {
  const float s = std::clamp(font_size, 12.0f, 20.0f);
  const float line = (s - 2.0f) * 1.51f;
  return {line, std::max(0.0f, line - body_line_height)};
}

void markdown_spacing() {
  // agent_text_size is the clamped font-size setting minus 2.
  const MarkdownSpacing sp = markdown_spacing_for(agent_text_size().size + 2.0f, ImGui::GetTextLineHeight());
  // Only the vertical spacing changes. The gap is worked out from the font current at the call, so
  // the body font must be set before it.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, sp.gap));
}

}  // namespace drav::agent
