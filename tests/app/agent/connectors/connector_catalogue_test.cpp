#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "connectors_fixture.h"
#include "drav/core/channel.h"
#include "agent/connectors/connector_jobs.h"
#include "drav/core/file_read.h"
#include "drav/core/thread.h"

namespace drav::connectors {
namespace {

using testing_support::entry_of;
using testing_support::registry_of;

class ConnectorCatalogue_ : public testing_support::ConnectorHome {
 protected:
  void write_cache(const std::string& text) {
    std::filesystem::create_directories(registry_file().parent_path());
    std::ofstream(registry_file(), std::ios::binary) << text;
  }
};

TEST_F(ConnectorCatalogue_, StartsAbsentAndLoadsFromTheCacheFile) {
  EXPECT_FALSE(connector_catalogue());
  write_cache(registry_of({entry_of("one", "One"), entry_of("beta", "Beta", "beta")}));
  std::atomic<bool> repainted{false};
  ASSERT_TRUE(start_connector_catalogue_load([&] { repainted = true; }));
  for (int i = 0; i < 500 && !repainted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(repainted);
  EXPECT_FALSE(connector_catalogue_loading());
  auto list = connector_catalogue();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].entry.id, "one");
  EXPECT_EQ((*list)[0].sign_in, ConnectorSignIn::none);
}

TEST_F(ConnectorCatalogue_, AMissingCacheGivesAPresentEmptyList) {
  ensure_connector_registry();
  ASSERT_TRUE(connector_catalogue());
  EXPECT_TRUE(connector_catalogue()->empty());
  // Present: ensure does not rebuild it, even when the file appears.
  write_cache(registry_of({entry_of("one", "One")}));
  ensure_connector_registry();
  EXPECT_TRUE(connector_catalogue()->empty());
  clear_connector_caches();
  EXPECT_FALSE(connector_catalogue());
  ensure_connector_registry();
  EXPECT_EQ(connector_catalogue()->size(), 1u);
}

TEST_F(ConnectorCatalogue_, OneLoadAtATime) {
  write_cache(registry_of({entry_of("one", "One")}));
  // A refused thread start leaves the flag down, so a later load can run.
  core::testing::refuse_thread_starts("connector-load");
  EXPECT_FALSE(start_connector_catalogue_load());
  core::testing::refuse_thread_starts("");
  EXPECT_FALSE(connector_catalogue_loading());
  std::atomic<bool> release{false};
  auto [tx, rx] = core::make_channel<int>(std::optional<std::size_t>(4));
  ConnectorSecrets slow = connector_secrets();
  ConnectorSecrets held = slow;
  held.get = [&release, get = slow.get](const std::string& name) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return get(name);
  };
  set_connector_secrets(held);
  ASSERT_TRUE(start_connector_catalogue_load([tx = std::move(tx)]() mutable { (void)tx.send(1); }));
  EXPECT_TRUE(connector_catalogue_loading());
  EXPECT_FALSE(start_connector_catalogue_load());
  release = true;
  ASSERT_TRUE(rx.recv_timeout(std::chrono::seconds(5)));
  EXPECT_FALSE(connector_catalogue_loading());
  set_connector_secrets(slow);
}

TEST_F(ConnectorCatalogue_, ReadersSeeOnlyWholeLists) {
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> torn{0}, seen{0};
  std::atomic<int> ready{0};
  std::vector<ConnectorListItem> first(3);
  for (auto& it : first) it.entry.name = "3";
  publish_connector_catalogue(std::make_shared<const std::vector<ConnectorListItem>>(std::move(first)));
  std::vector<std::thread> readers;
  for (int r = 0; r < 8; ++r)
    readers.emplace_back([&] {
      for (bool once = true; once || !stop; once = false) {
        auto list = connector_catalogue();
        if (!list) continue;
        ++seen;
        // Every published list holds n entries all named n.
        const std::string want = std::to_string(list->size());
        for (const auto& item : *list)
          if (item.entry.name != want) ++torn;
        if (once) ++ready;
      }
    });
  while (ready < 8) std::this_thread::yield();
  for (int i = 1; i <= 1000; ++i) {
    std::vector<ConnectorListItem> items(std::size_t(i % 17 + 1));
    for (auto& it : items) it.entry.name = std::to_string(items.size());
    publish_connector_catalogue(std::make_shared<const std::vector<ConnectorListItem>>(std::move(items)));
    if (i % 100 == 0) clear_connector_caches();
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0u);
  EXPECT_GT(seen.load(), 0u);
}

TEST_F(ConnectorCatalogue_, ClearEmptiesTheServerListCacheFirst) {
  std::vector<std::string> order;
  McpHooks h;
  h.clear_mcp_server_cache = [&] { order.push_back(connector_catalogue() ? "servers, catalogue present" : "servers"); };
  set_mcp_hooks(h);
  publish_connector_catalogue(std::make_shared<const std::vector<ConnectorListItem>>());
  clear_connector_caches();
  EXPECT_EQ(order, std::vector<std::string>{"servers, catalogue present"});
  EXPECT_FALSE(connector_catalogue());
}

// The start-up refresh and a page refresh at once: the file is always one whole answer.
TEST_F(ConnectorCatalogue_, TwoRefreshesLeaveOneWholeAnswer) {
  const std::string a = registry_of({entry_of("aaa", "A")}) + std::string(300000, ' ');
  const std::string b = registry_of({entry_of("bbb", "B"), entry_of("ccc", "C")}) + std::string(200000, '\n');
  const auto fa = home() / "a.json", fb = home() / "b.json";
  std::ofstream(fa, std::ios::binary) << a;
  std::ofstream(fb, std::ios::binary) << b;
  start_relay(R"([{"method":"GET","path":"/v1/connectors","answers":[{"status":200,"body_file":")" + fa.string() +
              R"("},{"status":200,"body_file":")" + fb.string() + R"("}]}])");
  std::thread start_up([] { connector_registry_refresh_thread_main(); });
  auto [tx, rx] = core::make_channel<RegistryRefreshResult>(std::optional<std::size_t>(1));
  std::thread page([tx = std::move(tx)]() mutable { registry_refresh_job(std::move(tx), {}); });
  start_up.join();
  page.join();
  auto got = rx.recv();
  ASSERT_TRUE(got);
  ASSERT_TRUE(*got) << got->error().message;
  auto text = core::read_whole_file(registry_file());
  ASSERT_TRUE(text);
  EXPECT_TRUE(*text == a || *text == b);
  EXPECT_EQ(requests_to("/v1/connectors").size(), 2u);
}

}  // namespace
}  // namespace drav::connectors
