// The password of a sign-in never sits in freed memory: every block this program frees while
// the request runs is searched for it. A program of its own (a folder of its own), for the
// replaced operator delete.
#include <malloc.h>
#include <string.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "agent/relay_client/channel/relay_http.h"
#include "app/account/auth_requests.h"
#include "drav/platform/credential_store.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"

namespace {
// Long enough to live on the heap in any std::string; escaped nowhere in JSON.
constexpr char kPassword[] = "Heap-Needle-7f3c9a1e52b84d06a9e1c3f7b2d45e80";
std::atomic<bool> g_watch{false};
std::atomic<int> g_found{0};

void check_block(void* p) {
  if (!p || !g_watch.load(std::memory_order_relaxed)) return;
  const std::size_t n = ::malloc_usable_size(p);
  if (::memmem(p, n, kPassword, sizeof kPassword - 1)) g_found.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

void operator delete(void* p) noexcept {
  check_block(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  check_block(p);
  std::free(p);
}

namespace drav::app {
namespace {

TEST(PasswordHeap, TheSignInBodyLeavesNoCopyOfThePasswordInFreedMemory) {
  test::TempHome home;
  test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[{"method":"GET","path":"/health","status":200,"body":"ok"},)"
                    R"({"method":"POST","path":"/v1/auth/signin","status":401,"body":"{\"message\":\"no\"}"}]})";
  test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  home.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  relay::testing::reset_relay_http();
  platform::SecretString password{std::string(kPassword)};
  g_watch = true;
  const PasswordAuthResult r = password_auth_request("/v1/auth/signin", "ada@x.test", password, false);
  g_watch = false;
  EXPECT_EQ(r, (PasswordAuthResult{PasswordAuthKind::Failed, "no"}));
  EXPECT_EQ(g_found.load(), 0);
  // The watch itself works: a plain copy freed while watching is seen.
  g_watch = true;
  { auto copy = std::make_unique<std::string>(password.str()); }
  g_watch = false;
  EXPECT_EQ(g_found.load(), 1);
  // The relay did get the password.
  bool sent = false;
  for (const auto& line : relay.log_lines()) sent = sent || line.find(kPassword) != std::string::npos;
  EXPECT_TRUE(sent);
  relay::testing::reset_relay_http();
}

}  // namespace
}  // namespace drav::app
