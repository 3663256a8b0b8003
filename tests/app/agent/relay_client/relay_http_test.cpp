#include "agent/relay_client/relay_http.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace drav::relay {
namespace {

class RelayHttpAddress : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* v = std::getenv("DRAV_RELAY_URL");
    saved_ = v ? std::optional<std::string>(v) : std::nullopt;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("DRAV_RELAY_URL", saved_->c_str(), 1);
    } else {
      ::unsetenv("DRAV_RELAY_URL");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(RelayHttpAddress, BaseUrlFromEnvironment) {
  struct Case {
    std::optional<std::string> env;
    std::string url;
  };
  const std::string fallback(default_relay_url());
  const Case cases[] = {
      {std::nullopt, fallback},
      {"   ", fallback},
      {"", fallback},
      {"https://relay.example.net///", "https://relay.example.net"},
      {"  http://127.0.0.1:8787/  ", "http://127.0.0.1:8787"},
      {"127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"HTTPS://relay.example.net", "http://HTTPS://relay.example.net"},
      {"https://relay.example.net/base/", "https://relay.example.net/base"},
  };
  for (const auto& c : cases) {
    if (c.env) {
      ::setenv("DRAV_RELAY_URL", c.env->c_str(), 1);
    } else {
      ::unsetenv("DRAV_RELAY_URL");
    }
    EXPECT_EQ(relay_base_url(), c.url) << (c.env ? *c.env : "<unset>");
  }
  EXPECT_EQ(fallback.rfind("https://", 0), 0u);
}

TEST(RelayHttpHost, HostRuleOfTheClient) {
  struct Case {
    const char* url;
    const char* host;
    bool loopback;
  };
  const Case cases[] = {
      {"http://localhost:8787", "localhost", true},
      {"http://127.0.0.1", "127.0.0.1", true},
      {"http://[::1]:8787/v1", "::1", true},
      {"https://localhost.example.net", "localhost.example.net", false},
      {"http://127.0.0.1.example.net:80", "127.0.0.1.example.net", false},
      {"http://127.0.0.2:9000", "127.0.0.2", false},
      {"http://example.net/127.0.0.1", "example.net", false},
      {"https://user@localhost", "user@localhost", false},
      {"http://[::1", "::1", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(relay_host_of(c.url), c.host) << c.url;
    EXPECT_EQ(relay_host_is_loopback(relay_host_of(c.url)), c.loopback) << c.url;
  }
}

TEST(RelayHttpProject, RemoteNormalisation) {
  struct Case {
    const char* remote;
    const char* key;
  };
  const Case cases[] = {
      {"git@github.com:owner/repo.git", "github.com/owner/repo"},
      {"https://github.com/owner/repo", "github.com/owner/repo"},
      {"http://github.com/owner/repo.git", "github.com/owner/repo"},
      {"https://github.com/owner/repo.git.git", "github.com/owner/repo"},
      {"ssh://git@gitlab.example.net/team/tool.git", "ssh://git@gitlab.example.net/team/tool"},
      {"/srv/git/local.git", "/srv/git/local"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_project_remote(c.remote), c.key) << c.remote;
}

}  // namespace
}  // namespace drav::relay
