#include "agent/mcp/key_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/chrome/external_open.h"
#include "drav/platform/credential_store.h"
#include "support/file_bytes.h"
#include "support/test_dirs.h"
#include "support/temp_home.h"

namespace drav::agent::mcp {
namespace {

namespace fs = std::filesystem;
using State = CachedSecret::State;

using drav::test::slurp;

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

  // No bus, no store to hold or refuse a secret: nothing there, and keys.json answers.
  EXPECT_EQ(keystore_get("connector:github").state, State::absent);
  EXPECT_TRUE(credential_store_missing());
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

// A file that does not parse is set aside under a dated name, and the next insert starts afresh;
// a folder in its place is set aside whole, and what it holds is kept.
TEST_F(KeyStoreFile, BrokenFilesAreSetAsideAndUnreadableOnesKept) {
  fs::create_directories(config());
  std::ofstream(config() / "keys.json", std::ios::binary) << "{\"openai\": \"sk-old\", ";
  EXPECT_TRUE(read_keys_file().empty());
  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(config()))
    if (e.path().filename().string().starts_with("keys.json.unreadable-")) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(std::regex_match(aside[0].filename().string(), std::regex(R"(keys\.json\.unreadable-\d{8}-\d{6})")));
  EXPECT_EQ(slurp(aside[0]), "{\"openai\": \"sk-old\", ");
  EXPECT_EQ(keystore_put("openai", "sk-new"), kStoredInKeysFile);
  EXPECT_EQ(read_keys_file(), (std::map<std::string, std::string>{{"openai", "sk-new"}}));

  fs::remove(keys_file_path());
  fs::remove(aside[0]);
  fs::create_directory(keys_file_path());  // exists, cannot be read as a file
  std::ofstream(keys_file_path() / "notes.txt", std::ios::binary) << "mine";
  EXPECT_EQ(keystore_put_scoped("connector:a", "1"), kStoredInKeysFile);
  EXPECT_EQ(read_keys_file(), (std::map<std::string, std::string>{{"connector:a", "1"}}));
  aside.clear();
  for (const auto& e : fs::directory_iterator(config()))
    if (e.path().filename().string().starts_with("keys.json.unreadable-")) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(fs::is_directory(aside[0]));
  EXPECT_EQ(slurp(aside[0] / "notes.txt"), "mine");
}

// Each broken file is set aside once, however often it is read after, and told: the run keeps
// where the latest went and counts them. Two in one second keep both.
TEST_F(KeyStoreFile, EachBrokenFileIsSetAsideOnceAndKept) {
  fs::create_directories(config());
  const auto asides = [&] {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(config()))
      if (e.path().filename().string().starts_with("keys.json.unreadable-")) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(key_files_set_aside(), 0u);
  EXPECT_FALSE(key_file_kept_as());
  std::ofstream(keys_file_path(), std::ios::binary) << "{\"openai\": \"sk-fir";
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(read_keys_file().empty());
    EXPECT_FALSE(keys_file_has("openai"));
    EXPECT_TRUE(saved_provider_key_ids("").empty());
  }
  ASSERT_EQ(asides().size(), 1u);
  EXPECT_EQ(key_files_set_aside(), 1u);
  EXPECT_EQ(key_file_kept_as(), asides()[0]);
  EXPECT_EQ(key_file_unreadable_text(asides()[0]),
            "Drav couldn't read your key file; it was kept as " + asides()[0].string() +
                " \u2014 save your keys again.");

  std::ofstream(keys_file_path(), std::ios::binary) << "garbage";
  EXPECT_TRUE(read_keys_file().empty());
  const auto both = asides();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(key_files_set_aside(), 2u);
  std::vector<std::string> texts{slurp(both[0]), slurp(both[1])};
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"garbage", "{\"openai\": \"sk-fir"}));
  EXPECT_TRUE(key_file_kept_as() == both[0] || key_file_kept_as() == both[1]);
  EXPECT_EQ(slurp(*key_file_kept_as()), "garbage");
}

// A session bus address that leads nowhere: no store, so keys.json (0600) keeps it and the
// store's answer is no key, not a refused one.
TEST_F(KeyStoreFile, DeadBusFallsBackToThePrivateFile) {
  temp_home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home() / "no-bus").string());
  EXPECT_EQ(keystore_put("openai", "sk-x"), kStoredInKeysFile);
  struct stat st {};
  ASSERT_EQ(::stat(keys_file_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(keystore_get("openai").state, State::absent);
  EXPECT_TRUE(credential_store_missing());
  EXPECT_EQ(server_secret_lookup("openai", ""), std::optional<std::string>("sk-x"));
}

// The credential store replaced by the memory and refusing fakes.
class KeyStoreBackend : public test::TempHomeTest {
 protected:
  void SetUp() override { reset_key_store_for_tests(); }
  void TearDown() override {
    platform::set_credential_backend(nullptr);
    reset_key_store_for_tests();
  }
};

TEST_F(KeyStoreBackend, TheStoreTakesUpTo1280Utf16Units) {
  platform::set_credential_backend(platform::make_memory_credential_backend());
  const std::string emoji = "\xF0\x9F\x94\x91";  // one character, two UTF-16 units
  struct Case {
    std::string value;
    int answer;
  } cases[] = {
      {std::string(1280, 'a'), kStoredInCredentials},
      {std::string(1281, 'a'), kStoredInKeysFile},
      {std::string(1278, 'a') + emoji, kStoredInCredentials},
      {std::string(1279, 'a') + emoji, kStoredInKeysFile},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "custom:s:V" + std::to_string(n++);
    SCOPED_TRACE(name);
    EXPECT_EQ(keystore_put_scoped(name, c.value), c.answer);
    EXPECT_EQ(server_secret_lookup(name, ""), std::optional<std::string>(c.value));
  }
}

TEST_F(KeyStoreBackend, StoringInTheStoreRemovesTheFileCopy) {
  platform::set_credential_backend(platform::make_refusing_credential_backend(platform::KeyErrorKind::platform_failure));
  ASSERT_EQ(keystore_put("openai", "sk-file"), kStoredInKeysFile);
  platform::set_credential_backend(platform::make_memory_credential_backend());
  reset_key_store_for_tests();
  EXPECT_EQ(keystore_put("openai", "sk-store"), kStoredInCredentials);
  EXPECT_FALSE(keys_file_has("openai"));
  EXPECT_EQ(keystore_get("openai"), (CachedSecret{State::present, "sk-store"}));
  ASSERT_TRUE(platform::credential_write("openai", "   "));
  reset_key_store_for_tests();
  EXPECT_EQ(keystore_get("openai").state, State::absent);  // only spaces reads as absent
}

TEST_F(KeyStoreBackend, RefusedSurvivesAnotherProcessesBump) {
  platform::set_credential_backend(platform::make_refusing_credential_backend(platform::KeyErrorKind::platform_failure));
  EXPECT_EQ(keystore_get("openai").state, State::refused);
  platform::set_credential_backend(platform::make_memory_credential_backend());
  ASSERT_TRUE(platform::credential_write("openai", "sk-now"));
  // Another process's token, seen at the next check a second later.
  fs::create_directories(keys_generation_path().parent_path());
  std::ofstream(keys_generation_path(), std::ios::trunc) << "1-2-3";
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(keystore_get("openai").state, State::refused);
  // Until this process writes the name.
  EXPECT_EQ(keystore_put("openai", "sk-mine"), kStoredInCredentials);
  EXPECT_EQ(keystore_get("openai"), (CachedSecret{State::present, "sk-mine"}));
}

TEST_F(KeyStoreBackend, IgnoredGenerationTokensKeepTheCache) {
  platform::set_credential_backend(platform::make_memory_credential_backend());
  ASSERT_EQ(keystore_put("openai", "sk-1"), kStoredInCredentials);
  ASSERT_TRUE(platform::credential_write("openai", "sk-2"));  // behind the cache's back
  for (const std::string& token : {std::string(65, 'f'), std::string("  \n\t ")}) {
    std::ofstream(keys_generation_path(), std::ios::trunc) << token;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(keystore_get("openai").value, "sk-1");
  }
  std::ofstream(keys_generation_path(), std::ios::trunc) << "abc-1-2";
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(keystore_get("openai").value, "sk-2");
}

// Two threads storing and removing at once: every change of each is in the file at the end.
TEST_F(KeyStoreFile, TwoThreadsChangingTheFileAtOnceBothKeepTheirSecrets) {
  ASSERT_EQ(keystore_put_scoped("connector:old-a", "x"), kStoredInKeysFile);
  ASSERT_EQ(keystore_put_scoped("connector:old-b", "x"), kStoredInKeysFile);
  auto writer = [](const std::string& who) {
    for (int i = 0; i < 60; ++i) EXPECT_EQ(keystore_put_scoped("connector:" + who + std::to_string(i), who), kStoredInKeysFile);
    EXPECT_TRUE(keystore_delete("connector:old-" + who));
  };
  std::thread a(writer, "a"), b(writer, "b");
  a.join();
  b.join();
  auto keys = read_keys_file();
  EXPECT_EQ(keys.size(), 120u);
  for (const char* who : {"a", "b"}) {
    for (int i = 0; i < 60; ++i) EXPECT_EQ(keys["connector:" + std::string(who) + std::to_string(i)], who) << who << i;
    EXPECT_FALSE(keys.contains("connector:old-" + std::string(who)));
  }
}

// The real Secret Service (gnome-keyring on a private bus), through the product's code in a
// program of its own.
class KeyStoreKeyring : public test::TempHomeTest {
 protected:
  std::string run(const std::string& script) {
    const std::string cmd = "cd '" + home().string() + "' && '" + std::string(DRAV_SOURCE_DIR) +
                            "/tests/support/keyring_session.sh' bash -c '" + script + "' 2>/dev/null";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    char buf[4096];
    for (std::size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (p) ::pclose(p);
    return out;
  }
  std::string cli() const { return std::string(DRAV_BINARY_DIR) + "/tests/tools/key-store-cli"; }
};

TEST_F(KeyStoreKeyring, SecretsLiveInTheDefaultCollection) {
  const std::string out = run(cli() + " put openai sk-ring-1; secret-tool lookup name openai; echo; "
                                      "secret-tool search name openai 2>&1 | grep -E \"^label|schema\"; " +
                              cli() + " get openai");
  EXPECT_EQ(out, "2\nsk-ring-1\nlabel = openai.drav-byok\nschema = drav-byok\npresent sk-ring-1\n");
  EXPECT_FALSE(fs::exists(keys_file_path()));
}

TEST_F(KeyStoreKeyring, AnotherProcessSeesTheChangeAfterASecond) {
  // B caches the old value, A stores a new one, B answers it once its check is a second old. B
  // says how old its check can be at each answer: on a loaded machine A's store can end after
  // B's second has passed, and B must then answer the new value at once.
  const std::string out = run(cli() + " put connector:x old; mkfifo feed; (" + cli() +
                              " watch connector:x < feed > seen &) ; exec 3>feed; sleep 0.3; " + cli() +
                              " put connector:x new >/dev/null; echo >&3; sleep 1.2; echo >&3; exec 3>&-; sleep 0.3; cat seen");
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 6u) << out;
  EXPECT_EQ(lines[0], "2");
  EXPECT_EQ(lines[1], "present old");
  int answers = 0;
  for (std::size_t i = 2; i < lines.size(); i += 2) {
    long least = -1, most = -1;
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "since %ld %ld", &least, &most), 2) << out;
    if (most < 1000) {
      EXPECT_EQ(lines[i + 1], "present old") << out;
      ++answers;
    } else if (least >= 1000) {
      EXPECT_EQ(lines[i + 1], "present new") << out;
      ++answers;
    }
  }
  // The last question comes 1.2 s after the one before, so its check is always past the second.
  EXPECT_GE(answers, 1) << out;
  EXPECT_EQ(lines[5], "present new") << out;
}

// A locked keyring is never unlocked by asking the person: the store refuses at once, the secret
// goes to keys.json and reads come back refused.
TEST_F(KeyStoreKeyring, ALockedKeyringIsRefusedWithoutAPrompt) {
  const std::string out = run(
      cli() + " put openai sk-open; dbus-send --session --dest=org.freedesktop.secrets --type=method_call /org/freedesktop/secrets "
      "org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null; " +
      "timeout 20 " + cli() + " get openai; " + cli() + " put openai sk-locked; timeout 20 " + cli() +
      " get openai; echo rc=$?");
  EXPECT_EQ(out, "2\nrefused\n3\nrefused\nfile sk-locked\nrc=0\n");
}

// A writer killed in the middle of 1,000 writes leaves a whole file with every other secret.
TEST_F(KeyStoreFile, KillDuringWritesLosesNoOtherSecret) {
  ASSERT_EQ(keystore_put_scoped("connector:keep", "kept"), kStoredInKeysFile);
  const std::string cmd = std::string(DRAV_BINARY_DIR) + "/tests/tools/key-store-cli loop connector:loop 1000 & pid=$!; "
                          "sleep 0.15; kill -9 $pid; wait $pid 2>/dev/null; true";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto keys = read_keys_file();
  EXPECT_EQ(keys["connector:keep"], "kept");
  EXPECT_GE(keys.size(), 2u) << "the writer never wrote";
  for (const auto& e : fs::directory_iterator(config()))
    EXPECT_FALSE(e.path().filename().string().starts_with("keys.json.unreadable")) << e.path();
}

}  // namespace
}  // namespace drav::agent::mcp
