#include "agent/ui/markdown_view/pending_kit.h"

#include <algorithm>
#include <cctype>

#include "agent/ui/links.h"
#include "drav/core/utf8.h"
#include "agent/ui/helpers/text_fit.h"
#include <imgui.h>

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

void set_line_spacing() {
  const float size = agent_text_size().size;
  const float row = ImGui::GetTextLineHeight();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, std::max(0.0f, 1.51f * size - row)));
}

}  // namespace drav::agent
