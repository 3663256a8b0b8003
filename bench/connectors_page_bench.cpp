// One headless frame of the Connectors page with 500 catalogue entries, 20 own servers and the
// query "ana", beside the toolkit's demo window in the same program. Prints both and the goal.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "agent/connectors/connector_catalogue.h"
#include "agent/connectors/registry_fetch.h"
#include "agent/mcp/server_list.h"
#include "app/settings_view/connectors_page.h"
#include "median_time.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace {

using drav::bench::frame_ms;
namespace cn = drav::connectors;

}  // namespace

int main() {
  // The home and both variables come first, so that everything below sees them. The relay address
  // is on the local machine.
  drav::test::TempHome home;
  home.set_env("DRAV_TOKEN", "tok");
  home.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
  std::vector<cn::ConnectorListItem> items;
  const char* words[] = {"Analytics", "Tickets", "Banana", "Ledger", "Maps"};
  for (int i = 0; i < 500; ++i) {
    cn::ConnectorListItem it;
    it.entry.id = "conn-" + std::to_string(i);
    // Name, tagline and category take their words at different offsets. Item 0 is "Analytics 0"
    // with "Tools for Banana" and "Ledger", while item 1 has "ana" in none of the three, so the
    // query meets both hits and misses.
    it.entry.name = std::string(words[i % 5]) + " " + std::to_string(i);
    it.entry.tagline = "Tools for " + std::string(words[(i + 2) % 5]);
    it.entry.category = words[(i + 3) % 5];
    it.entry.auth = "none";
    it.entry.disclosure = "Reads your data.";
    it.entry.disclosure_version = 1;
    items.push_back(std::move(it));
  }
  cn::publish_connector_catalogue(std::make_shared<const std::vector<cn::ConnectorListItem>>(std::move(items)));
  cn::mark_registry_refreshed();
  auto config = std::make_shared<drav::agent::mcp::McpConfig>();
  for (int i = 0; i < 20; ++i) {
    drav::agent::mcp::McpServerEntry s;
    s.name = "server-" + std::to_string(i);
    s.command = "node";
    config->servers.push_back(std::move(s));
  }
  drav::app::ConnectorsPageState page;
  // The flags and the config are set by hand, so the page starts with its 20 servers in place and
  // marked as current.
  page.refreshed_once = true;
  page.servers_stale = false;
  page.own_servers = config;
  page.search = "ana";

  drav::test::UiHarness h;
  // The median of an empty frame is taken off both results. With 0.2 ms empty and 0.9 ms measured,
  // the page is reported as 0.7 ms.
  const double empty = frame_ms(h, [] {});
  const double ms = frame_ms(h, [&] { drav::app::connectors_page(page); }) - empty;
  drav::test::UiHarness demo_h;
  // The harness renders every frame, on both sides.
  const double demo = frame_ms(demo_h, [] {
    ImGui::SetNextWindowPos(ImVec2(40, 20));
    ImGui::SetNextWindowSize(ImVec2(700, 760));
    ImGui::ShowDemoWindow();
  }) - empty;
  std::printf("connectors_page frame median ms: page %.3f; toolkit demo window + Render %.3f\n", ms, demo);
  // The goal is judged after that subtraction and only printed; a miss does not change the exit
  // code.
  std::printf("connectors_page target median <= 1 ms: %s\n", ms <= 1.0 ? "met" : "missed");
  // Releases the shared catalogue before the program's own objects go out of scope.
  cn::publish_connector_catalogue(nullptr);
  return 0;
}
