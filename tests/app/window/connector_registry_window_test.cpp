// The connector registry refresh that the program starts with its window, against the fake
// relay: the answer lands unchanged in connectors-registry.json, asked for with the session's
// bearer token.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

// A fake relay serves a one-entry list from a file, the real program runs under a window script,
// and the file it leaves in the config directory is compared with the served bytes. The relay's
// address travels by environment variable and the token by a saved session, so both must be in
// place before the script starts. The relay's log is read afterwards to check the request.
class ConnectorRegistryWindow : public drav::test::TempHomeTest {};

TEST_F(ConnectorRegistryWindow, StartUpStoresTheRelaysList) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"}), "");
  const std::string body =
      R"({"connectors":[{"id":"exa","name":"Exa","endpoint":"https://gw/exa","status":"published"}]})" "\n";
  const auto body_file = home() / "registry-body.json";
  // The temporary stream closes at the end of this statement, so the whole body is on disk before
  // the relay can be asked for it.
  std::ofstream(body_file, std::ios::binary) << body;
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"http":[{"method":"GET","path":"/v1/connectors","status":200,"headers":{"etag":"r1"},"body_file":")" +
                    body_file.string() + R"("}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_TRUE(drav::settings::save_session("tok-conn", "ada@example.com"));
  const std::string out = drav::test::run_window_script("tests/app/window/connector_registry_window.sh", "drav", home(),
                                                        200, "RELAY_LOG='" + relay.log_path().string() + "'");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("registry=yes"), std::string::npos) << out;
  EXPECT_EQ(drav::test::slurp(drav::settings::config_dir() / "connectors-registry.json"), body) << out;
  bool with_token = false;
  // Path and token must stand on the same log line; a token sent with some other request does not
  // count.
  for (const auto& line : relay.log_lines())
    with_token |= line.find("/v1/connectors") != std::string::npos && line.find("Bearer tok-conn") != std::string::npos;
  EXPECT_TRUE(with_token) << out;
}

}  // namespace
