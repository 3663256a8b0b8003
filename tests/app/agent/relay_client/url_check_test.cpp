#include "agent/relay_client/guards/url_check.h"

#include <gtest/gtest.h>

#include "agent/preview/preview_links.h"

namespace {

using namespace drav::relay;

std::string verdict(std::string_view url) {
  auto v = check_http_request_url(url);
  if (auto* refusal = std::get_if<std::string>(&v)) return *refusal;
  return std::get<UrlVerdict>(v).remote ? "remote" : "local";
}

TEST(UrlCheck, VerdictsAndRefusals) {
  struct Case {
    const char* url;
    const char* want;
  };
  const Case cases[] = {
      {"HTTP://LOCALHOST:3000/", "local"},
      {"HTTPS://Example.COM/x", "remote"},
      {"  http://localhost  ", "local"},
      {"ftp://example.com/", "<http_request refused: only http and https are allowed, got 'ftp'>"},
      {"example.com", "<http_request refused: url must start with http:// or https://>"},
      {"http:///path", "<http_request refused: url has no host>"},
      {"http://user:pw@localhost:8080/", "local"},
      {"http://[::1]:8080/", "local"},
      {"http://127.0.0.1:5000", "local"},
      {"http://127.255.1.9/", "local"},
      {"http://0.0.0.0:80/", "local"},
      {"http://app.localhost/", "local"},
      {"http://localhost.evil.test/", "remote"},
      {"http://127.evil.test/", "remote"},
      {"http://127.0.0.1.evil.test/", "remote"},
      {"http://127.0.0/", "remote"},
      {"http://127.0.0.256/", "remote"},
      {"http://.localhost/", "remote"},
      {"http://localhost/?mail=a@b.example", "local"},
      {"http://evil.test@localhost/", "local"},
      {"http://localhost@evil.test/", "remote"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.url), c.want) << c.url;
}

// The host an MCP server's approval names: no user, port, path or brackets, lower-cased.
TEST(UrlCheck, HostOfAnAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://mcp.example.com/mcp", "mcp.example.com"},
      {"https://MCP.Example.COM:8443/v1?x=y#top", "mcp.example.com"},
      {"http://user:pw@tools.example.org/", "tools.example.org"},
      {"http://localhost@evil.test/", "evil.test"},
      {"http://[::1]:8080/mcp", "::1"},
      {"  https://a.example  ", "a.example"},
      {"mcp.example.com/mcp", ""},
      {"https:///mcp", ""},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(url_host(url), want) << url;
}

TEST(PreviewLinks, LastLocalAddressWins) {
  using drav::agent::find_preview_links;
  struct Case {
    const char* output;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"  \x1b[32m\xE2\x9E\x9C\x1b[0m  Local:   \x1b[36mhttp://localhost:5173/\x1b[0m\n", "http://localhost:5173/"},
      {"Network: http://192.168.1.20:3000/\nLocal: http://127.0.0.1:3000.\n", "http://127.0.0.1:3000"},
      {"on http://localhost:$PORT/ and http://localhost:{port}/", std::nullopt},
      {"listening at http://localhost:", std::nullopt},
      {"(see http://localhost:8000)", "http://localhost:8000"},
      {"http://localhost:1/ then http://localhost:2/", "http://localhost:2/"},
      {"docs at https://example.com/start", std::nullopt},
      {"short", std::nullopt},
      {"http://localhost:4000/?!", "http://localhost:4000/"},
      {"http://", std::nullopt},
      {"at 'http://[::1]:9000/'", std::nullopt},  // "]" ends an address
  };
  for (const auto& c : cases) EXPECT_EQ(find_preview_links(c.output), c.want) << c.output;
}

}  // namespace
