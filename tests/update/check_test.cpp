// The release channel check against a loopback update server.
#include "drav/update/check.h"

#include <gtest/gtest.h>

#include <mutex>

#include "support/loopback_server.h"
#include "update/release_fixture.h"

namespace drav::update {
namespace {

using test::AssetEntry;

// Flattens the result variant into one line of text, so a whole outcome fits in one comparison. A
// missing asset or checksums address shows as none.
std::string result_text(const CheckResult& r) {
  if (std::holds_alternative<NoUpdate>(r)) return "no update";
  if (auto* e = std::get_if<CheckError>(&r)) return "error: " + e->text;
  const auto& i = std::get<UpdateInfo>(r);
  std::string out = "update " + i.version + " asset=" + (i.asset ? i.asset->name : "none") +
                    " sums=" + i.checksums_url.value_or("none");
  return out;
}

// Runs the channel check against a loopback server that answers from docs_ and notes each path and
// User-Agent, under mutex_ because handlers run on the server's thread. Tests serve a document,
// call check, and compare its text and the paths asked for, so the order of fallbacks is visible.
class UpdateCheck : public test::TempHomeTest {
 protected:
  void SetUp() override {
    server_.routes().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard g(mutex_);
      requested_.push_back(req.path);
      agents_.push_back(req.get_header_value("User-Agent"));
      auto it = docs_.find(req.path);
      if (it == docs_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/json");
    });
    server_.start();
    endpoints_ = {server_.url(""), server_.url("/latest.json"), "https://storage.invalid", "0.1.55"};
    temp_home_.unset_env("DRAV_UPDATE_API");
    temp_home_.unset_env("DRAV_UPDATE_BASE");
  }
  void serve(const std::string& path, std::string body) {
    std::lock_guard g(mutex_);
    docs_[path] = std::move(body);
  }
  std::vector<std::string> requested() {
    std::lock_guard g(mutex_);
    return std::exchange(requested_, {});
  }
  // The machine type is passed in, so the asset choice doesn't depend on where the tests run.
  CheckResult check(UpdateChannel c = UpdateChannel::Stable, bool arm = true) {
    return check_for_update(c, arm, trust_, endpoints_);
  }
  static std::string doc(const std::string& tag, const std::string& assets_json = "[]") {
    return R"({"tag_name":")" + tag + R"(","html_url":"https://example.invalid/r","assets":)" + assets_json + "}";
  }

  test::LoopbackServer server_;
  UpdateEndpoints endpoints_;
  UpdateTrust trust_;  // no keys, not enforcing: the checksum-file road
  std::mutex mutex_;
  std::map<std::string, std::string> docs_;
  std::vector<std::string> requested_;
  std::vector<std::string> agents_;
};

TEST_F(UpdateCheck, Addresses) {
  EXPECT_EQ(channel_manifest_url(UpdateChannel::Stable, endpoints_), server_.url("/channels/stable.json"));
  // Both trailing slashes go before the path is added. An empty value, tried next, counts as
  // unset.
  temp_home_.set_env("DRAV_UPDATE_BASE", "https://mirror.invalid/base//");
  EXPECT_EQ(channel_manifest_url(UpdateChannel::Beta, endpoints_), "https://mirror.invalid/base/channels/beta.json");
  temp_home_.set_env("DRAV_UPDATE_BASE", "");
  EXPECT_EQ(channel_manifest_url(UpdateChannel::Beta, endpoints_), server_.url("/channels/beta.json"));
}

TEST_F(UpdateCheck, ChannelDocumentAndFallbacks) {
  serve("/channels/beta.json", doc("v0.1.56"));
  EXPECT_EQ(result_text(check(UpdateChannel::Beta)), "update v0.1.56 asset=none sums=none");
  EXPECT_EQ(requested(), (std::vector<std::string>{"/channels/beta.json"}));
  EXPECT_EQ(agents_.back(), "drav-updater");
  // The channel is missing: the latest-release document stands in.
  serve("/latest.json", doc("v0.1.57"));
  EXPECT_EQ(result_text(check(UpdateChannel::Stable)), "update v0.1.57 asset=none sums=none");
  EXPECT_EQ(requested(), (std::vector<std::string>{"/channels/stable.json", "/latest.json"}));
  // An address of its own is the whole answer, 404 included.
  temp_home_.set_env("DRAV_UPDATE_API", server_.url("/nothing.json"));
  // /latest.json is still served at this point, so the 404 shows that no fallback follows an
  // address set by hand.
  EXPECT_EQ(result_text(check()), "error: update server answered HTTP 404");
  EXPECT_EQ(requested(), (std::vector<std::string>{"/nothing.json"}));
  temp_home_.set_env("DRAV_UPDATE_API", "");
  EXPECT_EQ(result_text(check()), "update v0.1.57 asset=none sums=none");
  requested();
  // Both missing.
  docs_.clear();
  EXPECT_EQ(result_text(check()), "error: update server answered HTTP 404");
  EXPECT_EQ(requested(), (std::vector<std::string>{"/channels/stable.json", "/latest.json"}));
  serve("/channels/stable.json", "<html>not json</html>");
  EXPECT_EQ(result_text(check()), "error: the release manifest could not be parsed");
  // Valid JSON whose tag isn't a string is refused in the same way as text that isn't JSON.
  serve("/channels/stable.json", R"({"tag_name":5})");
  EXPECT_EQ(result_text(check()), "error: the release manifest could not be parsed");
  // Nothing listens on this port, so the connection itself fails. The wording after the prefix
  // depends on the system, so only its presence is checked.
  endpoints_.server = "http://127.0.0.1:" + std::to_string(test::closed_loopback_port());
  temp_home_.set_env("DRAV_UPDATE_BASE", endpoints_.server);
  const std::string down = result_text(check());
  EXPECT_EQ(down.rfind("error: network error: ", 0), 0u) << down;
  EXPECT_GT(down.size(), std::string("error: network error: ").size()) << down;
}

TEST_F(UpdateCheck, VersionTable) {
  struct Case {
    const char* tag;
    bool update;
  } cases[] = {
      {"v0.1.56", true},  {"vv0.1.56", true},  {"v0.2", true},      {"0.1.55", false}, {"0.1.55.9", false},
      {"V0.2.0", false},  {"0.2.0-rc1", false}, {"1", false},       {"1..3", false},   {"1.2.", false},
      {"+1.0.0", true},   {"1.+0.0", true},     {"18446744073709551616.0.0", false}, {"0.1.54", false},
  };
  for (const auto& c : cases) {
    serve("/channels/stable.json", doc(c.tag));
    EXPECT_EQ(std::holds_alternative<UpdateInfo>(check()), c.update) << c.tag;
  }
  EXPECT_EQ(parse_version_triple("v1.2.3.4"), (std::array<std::uint64_t, 3>{1, 2, 3}));
  // The largest 64-bit value still parses; the table's 18446744073709551616 is one more and
  // doesn't.
  EXPECT_EQ(parse_version_triple("18446744073709551615.0"), (std::array<std::uint64_t, 3>{UINT64_MAX, 0, 0}));
}

// On ARM64 an ARM-marked installer beats the x64 one, an unmarked installer beats an ARM archive,
// and an ARM archive beats an unmarked one. Matching is case-sensitive, so App-Windows yields
// none. Elsewhere an ARM build is still taken when nothing else is listed.
TEST_F(UpdateCheck, AssetTable) {
  struct Case {
    std::vector<std::string> names;
    bool arm;
    std::string want;
  } cases[] = {
      {{"app-windows-x64-setup.exe", "app-windows-arm64-setup.exe"}, true, "app-windows-arm64-setup.exe"},
      {{"app-windows-setup.exe", "app-windows-arm64.zip"}, true, "app-windows-setup.exe"},
      {{"App-Windows-arm64-setup.exe"}, true, "none"},
      {{"app-windows-aarch64.zip", "app-windows.zip"}, true, "app-windows-aarch64.zip"},
      {{"app-linux-x86_64.tar.gz", "notes.txt"}, true, "none"},
      // Not an ARM64 machine: the unmarked build of each kind first, installers before archives.
      {{"app-windows-arm64-setup.exe", "app-windows-x64-setup.exe"}, false, "app-windows-x64-setup.exe"},
      {{"app-windows-arm64.zip", "app-windows-arm64-setup.exe"}, false, "app-windows-arm64-setup.exe"},
      {{"app-windows-aarch64.zip", "app-windows.zip"}, false, "app-windows.zip"},
  };
  for (const auto& c : cases) {
    std::vector<ReleaseAsset> assets;
    for (const auto& n : c.names) assets.push_back({n, "u/" + n});
    const auto got = pick_platform_asset(assets, c.arm);
    EXPECT_EQ(got ? got->name : "none", c.want) << c.names.front() << " arm=" << c.arm;
  }
  const std::vector<ReleaseAsset> with_sums{{"x-windows-arm64-setup.exe", "u/1"},
                                            {"SHA256SUMS", "u/2"},
                                            {"x-windows-arm64-setup.exe.sha256", "u/3"}};
  // The file named after the asset wins although SHA256SUMS comes first in the list; without
  // either the result is empty.
  EXPECT_EQ(find_checksums_asset(with_sums, "x-windows-arm64-setup.exe"), "u/3");
  EXPECT_EQ(find_checksums_asset({with_sums[0], with_sums[1]}, "x-windows-arm64-setup.exe"), "u/2");
  EXPECT_EQ(find_checksums_asset({with_sums[0]}, "x-windows-arm64-setup.exe"), std::nullopt);
  // Malformed entries are skipped, the rest keep their order; storage addresses are rewritten.
  serve("/channels/stable.json",
        doc("v0.2.0", R"([5,{"name":"a-windows-setup.exe"},{"name":"b-windows-setup.exe","browser_download_url":)"
                      R"("https://storage.invalid/rel/b"},{"name":"SHA256SUMS","browser_download_url":"https://cdn.invalid/s"}])"));
  const auto got = check();
  ASSERT_TRUE(std::holds_alternative<UpdateInfo>(got)) << result_text(got);
  const auto& info = std::get<UpdateInfo>(got);
  ASSERT_TRUE(info.asset);
  // The bare 5 isn't an object and a-windows-setup.exe has no address, so b is the first usable
  // entry. Its storage prefix is swapped for the server's, while the checksums address on another
  // host stays as it is.
  EXPECT_EQ(info.asset->name, "b-windows-setup.exe");
  EXPECT_EQ(info.asset->url, server_.url("/rel/b"));
  EXPECT_EQ(info.checksums_url, "https://cdn.invalid/s");
  EXPECT_EQ(info.release_page, "https://example.invalid/r");
  EXPECT_TRUE(std::holds_alternative<Absent>(info.verdict));
}

// Adds a stable-channel key to the fixture. serve_signed signs a manifest with it, and enforce
// makes the check demand that signature and gives it a state file for replay checks.
class UpdateCheckSigned : public UpdateCheck {
 protected:
  test::TempDir keys_;
  // Members are built in order of declaration, so keys_ must stand before the key that uses its
  // path.
  test::MinisignKey stable_{keys_.path(), "stable"};
  std::vector<AssetEntry> assets_{{"app-windows-arm64-setup.exe", std::string(64, 'c'), "https://cdn.invalid/a"}};
  // The signature covers the payload built from the same tag, sequence and assets as the manifest;
  // if they differed, it would not match.
  void serve_signed(const std::string& tag, std::uint64_t seq) {
    const std::string sig = stable_.sign(test::payload_for(tag, seq, assets_));
    serve("/channels/stable.json", test::manifest_json(tag, std::to_string(seq), assets_, &sig));
  }
  void enforce() {
    trust_.stable_key = stable_.key();
    trust_.enforce = true;
    trust_.state_path = temp_home_.data_home() / "drav" / "update-state.json";
  }
};

// A manifest with a lower sequence than the recorded one is refused as a replay, but an equal one
// passes. The record 0.1.60:8 doesn't block sequence 7; it differs from the refused 0.1.55:8 only
// in naming a version above the running 0.1.55. A version that can't be read still blocks.
TEST_F(UpdateCheckSigned, ReplayTable) {
  enforce();
  struct Case {
    const char* recorded;  // version:sequence, or none
    std::string want;
  } cases[] = {
      {nullptr, "update v0.2.0 asset=app-windows-arm64-setup.exe sums=none"},
      {"0.1.55:7", "update v0.2.0 asset=app-windows-arm64-setup.exe sums=none"},
      {"0.1.55:8",
       "error: the release manifest (sequence 7) is older than the one this install last applied (8) \u2014 refusing "
       "a replayed manifest"},
      {"0.1.60:8", "update v0.2.0 asset=app-windows-arm64-setup.exe sums=none"},
      {"garbage:8",
       "error: the release manifest (sequence 7) is older than the one this install last applied (8) \u2014 refusing "
       "a replayed manifest"},
  };
  serve_signed("v0.2.0", 7);
  for (const auto& c : cases) {
    std::filesystem::remove(*trust_.state_path);
    if (c.recorded) {
      const std::string r = c.recorded;
      const auto colon = r.find(':');
      // Splits version and sequence at the colon. The call returns an error when it fails, so an
      // empty result means the record was written.
      ASSERT_FALSE(record_update_state(*trust_.state_path, {r.substr(0, colon), std::stoull(r.substr(colon + 1))}));
    }
    EXPECT_EQ(result_text(check()), c.want) << (c.recorded ? c.recorded : "none");
  }
}

TEST_F(UpdateCheckSigned, EnforcingRefusesUnsignedAndBadlySigned) {
  enforce();
  serve("/channels/stable.json", test::manifest_json("v0.2.0", "7", assets_, nullptr));
  EXPECT_EQ(result_text(check()), "error: the release manifest is not signed by Drav \u2014 refusing it");
  test::MinisignKey other(keys_.path(), "other");
  // A correct signature over the right payload, but from a key that trust_ doesn't hold, so the
  // refusal rests on the key alone.
  const std::string sig = other.sign(test::payload_for("v0.2.0", 7, assets_));
  serve("/channels/stable.json", test::manifest_json("v0.2.0", "7", assets_, &sig));
  EXPECT_EQ(result_text(check()),
            "error: the release manifest's signature is not Drav's (signed by a key this channel does not trust) "
            "\u2014 refusing it");
  // Not newer: no refusal, only the log line.
  test::CaughtLog caught;
  // 0.1.0 is below the running version, so there is nothing to install and the missing signature
  // only shows in the log.
  serve("/channels/stable.json", test::manifest_json("v0.1.0", "7", assets_, nullptr));
  EXPECT_EQ(result_text(check()), "no update");
  EXPECT_EQ(caught.take(), (std::vector<std::string>{
                               "INFO drav_update: manifest_signature=absent channel=Stable tag=v0.1.0 enforced=true"}));
  // Off, the unsigned release is offered (its checksums are then the release's own).
  trust_.enforce = false;
  serve("/channels/stable.json", test::manifest_json("v0.2.0", "7", assets_, nullptr));
  EXPECT_EQ(result_text(check()), "update v0.2.0 asset=app-windows-arm64-setup.exe sums=none");
}

// Guards the built-in default: without enforcement, unsigned releases would be offered as in the
// test above.
TEST(UpdateCheckTrust, TheBuiltInConfigurationEnforces) {
  EXPECT_TRUE(trusted_update_key().enforce);
}

}  // namespace
}  // namespace drav::update
