#include "agent/mcp/key_store.h"

#include <chrono>
#include <future>

#include <sys/stat.h>

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "app/chrome/external_open.h"
#include "support/temp_home.h"

namespace drav::agent::mcp {
namespace {

namespace fs = std::filesystem;
using State = CachedSecret::State;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// No session bus: the credential store keeps nothing, so every secret falls back to keys.json.
class KeyStoreFile : public test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");
    reset_key_store_for_tests();
  }
  fs::path config() const { return temp_home_.app_data() / "drav" / "config"; }
};

TEST_F(KeyStoreFile, RefusedSecretsGoToAPrivateKeysFile) {
  EXPECT_EQ(keystore_put_scoped("connector:github", "gho_secret one"), kStoredInKeysFile);
  EXPECT_EQ(keystore_put_scoped("connector:asana", "as-2"), kStoredInKeysFile);
  EXPECT_EQ(keystore_put("openai", "sk-test"), kStoredInKeysFile);
  EXPECT_EQ(has_provider_keys(), 1);

  const fs::path file = config() / "keys.json";
  ASSERT_EQ(keys_file_path(), file);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(slurp(file),
            "{\n  \"connector:asana\": \"as-2\",\n  \"connector:github\": \"gho_secret one\",\n  \"openai\": \"sk-test\"\n}");
  // Only the finished file is left in the folder.
  for (const auto& e : fs::directory_iterator(config()))
    EXPECT_TRUE(e.path().filename() == "keys.json" || e.path().filename() == "keys.gen") << e.path();

  EXPECT_EQ(keystore_get("connector:github").state, State::refused);  // no bus: no_storage_access
  EXPECT_EQ(server_secret_lookup("connector:", "github"), std::optional<std::string>("gho_secret one"));
  EXPECT_EQ(saved_provider_key_ids("connector:"), (std::vector<std::string>{"connector:asana", "connector:github"}));
  EXPECT_EQ(saved_provider_key_ids("").size(), 3u);
}

TEST_F(KeyStoreFile, DeletingRemovesTheEntryOnce) {
  ASSERT_EQ(keystore_put_scoped("connector:github", "x"), kStoredInKeysFile);
  EXPECT_TRUE(keystore_delete("connector:github"));
  EXPECT_FALSE(keystore_delete("connector:github"));
  EXPECT_FALSE(keys_file_has("connector:github"));
  EXPECT_EQ(slurp(keys_file_path()), "{}");
}

TEST_F(KeyStoreFile, RefusedInputChangesNothing) {
  EXPECT_EQ(keystore_put_scoped("github", "x"), kNotStored);           // not scoped
  EXPECT_EQ(keystore_put_scoped("connector:github", "  \t"), kNotStored);  // blank, and never a delete
  EXPECT_FALSE(fs::exists(keys_file_path()));
  ASSERT_EQ(keystore_put("openai", "sk"), kStoredInKeysFile);
  // A blank provider key deletes it.
  EXPECT_EQ(keystore_put("openai", " "), kNotStored);
  EXPECT_FALSE(keys_file_has("openai"));
  EXPECT_EQ(has_provider_keys(), 255);
}

TEST_F(KeyStoreFile, UnreadableFilesReadAsEmpty) {
  fs::create_directories(config());
  for (const char* text : {"{\"a\": \"1\", \"b\": 2}", "[\"a\"]", "{\"a\": ", ""}) {
    SCOPED_TRACE(text);
    std::ofstream(config() / "keys.json", std::ios::binary | std::ios::trunc) << text;
    EXPECT_TRUE(read_keys_file().empty());
  }
  // The next insert rewrites the file with what is known then.
  ASSERT_TRUE(keys_file_insert("c", "3"));
  EXPECT_EQ(read_keys_file(), (std::map<std::string, std::string>{{"c", "3"}}));
  EXPECT_FALSE(keys_file_remove("a"));
  // A blank value is stored but not handed out.
  ASSERT_TRUE(keys_file_insert("d", " "));
  EXPECT_FALSE(keys_file_has("d"));
}

// A FIFO where the generation file belongs is passed over at once: the lookup and the next
// change both return, and the change puts a real file there.
TEST_F(KeyStoreFile, FifoAtTheGenerationFileDoesNotBlock) {
  fs::create_directories(config());
  ASSERT_EQ(::mkfifo(keys_generation_path().c_str(), 0600), 0);
  auto done = std::async(std::launch::async, [] {
    (void)keystore_get("NOBODY");
    bump_keys_generation();
  });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "blocked on the FIFO";
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(keys_generation_path())));
}

TEST_F(KeyStoreFile, EveryChangeWritesAFreshGeneration) {
  EXPECT_EQ(keys_generation_path(), config() / "keys.gen");
  ASSERT_EQ(keystore_put_scoped("connector:a", "1"), kStoredInKeysFile);
  const std::string first = slurp(keys_generation_path());
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]+-[0-9a-f]+-[0-9a-f]+"))) << first;
  EXPECT_TRUE(first.starts_with([] {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%x-", unsigned(::getpid()));
    return std::string(buf);
  }()));
  bump_keys_generation();
  EXPECT_NE(slurp(keys_generation_path()), first);
}

TEST_F(KeyStoreFile, SignOutSweepForgetsEveryConnectorSecret) {
  ASSERT_EQ(keystore_put_scoped("connector:github", "1"), kStoredInKeysFile);
  ASSERT_EQ(keystore_put_scoped("connector:linear", "2"), kStoredInKeysFile);
  ASSERT_EQ(keystore_put_scoped("connector:old", "3"), kStoredInKeysFile);
  ASSERT_EQ(keystore_put("openai", "sk"), kStoredInKeysFile);
  const app::SecretStore secrets{
      .names = [](std::string_view prefix) { return saved_provider_key_ids(prefix); },
      .remove = [](const std::string& name) -> Result<bool> { return keystore_delete(name); },
      .bump_generation = [] { bump_keys_generation(); },
  };
  EXPECT_EQ(app::forget_connector_secrets({"github", "linear"}, secrets), 3u);
  EXPECT_EQ(read_keys_file(), (std::map<std::string, std::string>{{"openai", "sk"}}));
}

}  // namespace
}  // namespace drav::agent::mcp
