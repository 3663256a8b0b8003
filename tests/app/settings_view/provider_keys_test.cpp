// The AI page's provider keys: masking, the status line, the verdict texts, and Save, the
// check and Remove on a temporary home whose key store falls back to the 0600 keys file.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <cstring>

#include <algorithm>
#include <chrono>
#include <thread>

#include "agent/mcp/key_store.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/provider_keys.h"
#include "app/settings_view/widgets.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

namespace mcp = agent::mcp;

TEST(ProviderKeyEditor, MaskedPreviewShowsAtMostTheLastFour) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"abcdef", "\u00b7\u00b7\u00b7\u00b7cdef"},
      {"abcd", "\u00b7\u00b7\u00b7\u00b7abcd"},
      {"abc", ""},
      {"  sk-123456 \n", "\u00b7\u00b7\u00b7\u00b73456"},
      {"\u043a\u043b\u044e\u0447\u0438\u043a", "\u00b7\u00b7\u00b7\u00b7\u044e\u0447\u0438\u043a"},
      {"\u65e5\u672c\u8a9e", ""},
      {"", ""},
  };
  for (const auto& [key, want] : cases) EXPECT_EQ(masked_key_preview(key), want) << key;
}

TEST(ProviderKeyEditor, StatusLinesAndVerdicts) {
  EXPECT_EQ(provider_key_status_line(nullptr, "GROQ_API_KEY"), "Checking\u2026");
  relay::ProviderKeyStatus st{std::nullopt, "groq", false, mcp::KeySource::NotSet};
  EXPECT_EQ(provider_key_status_line(&st, "GROQ_API_KEY"), "Not set");
  st = {"\u00b7\u00b7\u00b7\u00b71234", "groq", false, mcp::KeySource::Environment};
  EXPECT_EQ(provider_key_status_line(&st, "GROQ_API_KEY"),
            "\u00b7\u00b7\u00b7\u00b71234 \u00b7 From environment  ($GROQ_API_KEY)");
  st.source = mcp::KeySource::LocalFile;
  EXPECT_EQ(provider_key_status_line(&st, "GROQ_API_KEY"), "\u00b7\u00b7\u00b7\u00b71234 \u00b7 Local file (0600)");
  st.source = mcp::KeySource::CredentialStore;
  EXPECT_EQ(provider_key_status_line(&st, "GROQ_API_KEY"), "\u00b7\u00b7\u00b7\u00b71234 \u00b7 OS keychain");
  EXPECT_EQ(key_check_verdict_text(0, "Groq"), "Groq key saved and verified with the provider.");
  EXPECT_TRUE(key_check_verdict_text(1, "Groq").starts_with("\u26a0 Groq rejected this key."));
  EXPECT_TRUE(key_check_verdict_text(2, "Groq").ends_with("That is your account with Groq, not your Drav account "
                                                          "\u2014 top it up with them, or use a different key."));
  EXPECT_EQ(key_check_verdict_text(7, "Groq"),
            "Groq key saved. Drav could not reach Groq to check it just now, so this is not a verdict on the key.");
}

class ProviderKeys : public test::TempHomeTest {
 protected:
  test::UiHarness h{test::HarnessOptions{1280, 800, 1.0f / 60.0f, false}};
  ui::RecordingPainter rec;
  SettingsView v = new_settings_view();
  std::optional<core::Sender<std::uint8_t>> verdict;
  int checks = 0;

  void SetUp() override {
    temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");
    mcp::reset_key_store_for_tests();
    set_key_check_starter_for_tests([this](std::string, std::string) -> std::optional<core::Receiver<std::uint8_t>> {
      ++checks;
      auto [tx, rx] = core::bounded_channel<std::uint8_t>(1);
      verdict = std::move(tx);
      return std::move(rx);
    });
    v.page = SettingsPage::AI;
  }
  void TearDown() override {
    set_key_check_starter_for_tests({});
    set_typed_key_wipe_observer_for_tests({});
  }
  void run(int frames = 1) {
    h.run(frames, [&] {
      rec.clear();
      SettingsPainterOverride o(&rec);
      (void)show_settings_window({{0, 0}, {1000, 780}}, v, false);
    });
  }
  std::vector<ui::TextShape> texts() const { return rec.all<ui::TextShape>(); }
  std::optional<ui::TextShape> text(std::string_view s) const {
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text == s) return t;
    return std::nullopt;
  }
  bool until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      run();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The Remove level with a row's name: the nearest one at or below it.
  std::optional<ui::TextShape> remove_beside(const ui::TextShape& name) const {
    std::optional<ui::TextShape> remove;
    for (const auto& t : texts())
      if (t.text == "Remove" && t.anchor.y > name.anchor.y - 2 &&
          (!remove || t.anchor.y - name.anchor.y < remove->anchor.y - name.anchor.y))
        remove = t;
    return remove;
  }
  // The page is long: scrolls one wheel step a few frames at a time until the text is in view.
  std::optional<ui::TextShape> in_view(std::string_view s) {
    for (int i = 0; i < 80; ++i) {
      run(3);
      const auto t = text(s);
      if (!t) return std::nullopt;
      if (t->anchor.y > 60 && t->anchor.y < 720) return t;
      h.move_mouse(600, 400);
      h.wheel(t->anchor.y >= 720 ? -1.0f : 1.0f);
    }
    return std::nullopt;
  }
};

TEST_F(ProviderKeys, ElevenRowsCheckingThenLoaded) {
  run();
  ASSERT_TRUE(v.provider_keys);
  std::vector<std::string> names;
  int checking = 0;
  for (const auto& t : texts()) {
    for (const auto& p : mcp::PROVIDERS)
      if (t.text == p.display_name) names.emplace_back(t.text);
    checking += t.text == "Checking\u2026";
  }
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names.front(), "Groq");
  EXPECT_EQ(names.back(), "NVIDIA (NIM)");
  if (!v.provider_keys->statuses) {
    EXPECT_EQ(checking, 11);
  }
  ASSERT_TRUE(until([&] { return v.provider_keys->statuses.has_value(); }));
  EXPECT_EQ(v.provider_keys->statuses->size(), 11u);
}

// Entering the AI page starts one read; staying starts none; leaving and coming back starts
// another. The rows carry the hint of the key found.
TEST_F(ProviderKeys, OneStatusReadPerVisit) {
  for (const auto& p : mcp::PROVIDERS) temp_home_.unset_env(std::string(p.env_var));
  temp_home_.set_env("GEMINI_API_KEY", "gm-5678");
  v.page = SettingsPage::Account;
  drive_provider_keys(v);
  EXPECT_FALSE(v.provider_keys && v.provider_keys->load);
  v.page = SettingsPage::AI;
  drive_provider_keys(v);
  // A quick read can end within the call that started it: then its statuses are already in.
  ASSERT_TRUE(v.provider_keys && (v.provider_keys->load || v.provider_keys->statuses));
  ASSERT_TRUE(until([&] {
    drive_provider_keys(v);
    return v.provider_keys->statuses.has_value();
  }));
  ASSERT_EQ(v.provider_keys->statuses->size(), 11u);
  EXPECT_EQ((*v.provider_keys->statuses)[1].provider, "gemini");
  EXPECT_EQ((*v.provider_keys->statuses)[1].hint, "\u00b7\u00b7\u00b7\u00b75678");
  EXPECT_EQ((*v.provider_keys->statuses)[0].hint, std::nullopt);
  drive_provider_keys(v);
  EXPECT_FALSE(v.provider_keys->load);  // staying on the page starts nothing more
  v.page = SettingsPage::Account;
  drive_provider_keys(v);
  v.provider_keys->statuses.reset();
  v.page = SettingsPage::AI;
  drive_provider_keys(v);
  EXPECT_TRUE(v.provider_keys->load || v.provider_keys->statuses);
}

// The page's scroll area, by the name the toolkit gives a child window.
ImGuiWindow* page_window() {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::strstr(w->Name, "/page_") && w->WasActive) return w;
  return nullptr;
}

// Drawn on screen, the rows out of sight keep the height they had, so the page's length stays
// what it was with every row drawn, whether the rows out of sight are below or above.
TEST_F(ProviderKeys, RowsOutOfSightKeepThePageLength) {
  ASSERT_TRUE(until([&] { return v.provider_keys && v.provider_keys->statuses.has_value(); }));
  float first = -1;
  std::vector<float> lengths;
  float scroll = 0;
  auto frame = [&] {
    h.run(1, [&] {
      (void)show_settings_window({{0, 0}, {1000, 780}}, v, false);
      ImGuiWindow* w = page_window();
      if (!w) return;
      lengths.push_back(w->ScrollMax.y);
      if (first < 0) first = w->ScrollMax.y;
      scroll = w->Scroll.y;
    });
  };
  // Whatever else the page loads on its own threads lands first: the length is taken once it
  // has held for a while, so only the rows out of sight could change it after.
  for (int i = 0; i < 300; ++i) {
    frame();
    if (lengths.size() >= 20 && std::all_of(lengths.end() - 20, lengths.end(), [&](float l) { return l == lengths.back(); }))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(lengths.empty());
  first = lengths.back();
  lengths.clear();
  ASSERT_GT(first, 0);
  // Down to the end of the page, where the first rows are out of sight.
  for (int i = 0; i < 60; ++i) {
    h.move_mouse(600, 400);
    h.wheel(-3.0f);
    frame();
  }
  EXPECT_FLOAT_EQ(scroll, first);
  for (float l : lengths) EXPECT_FLOAT_EQ(l, first);
}

TEST_F(ProviderKeys, EnvironmentKeyHasNoControls) {
  temp_home_.set_env("GROQ_API_KEY", "gsk_abcdefWXYZ");
  ASSERT_TRUE(until([&] { return v.provider_keys && v.provider_keys->statuses.has_value(); }));
  v.provider_keys->typed_keys["groq"] = "typed";
  EXPECT_TRUE(in_view("\u00b7\u00b7\u00b7\u00b7WXYZ \u00b7 From environment  ($GROQ_API_KEY)"));
  // Only the other providers' fields could show Save; Groq's has none.
  int saves = 0;
  for (const auto& t : texts()) saves += t.text == "Save";
  EXPECT_EQ(saves, 0);
}

TEST_F(ProviderKeys, SaveChecksAndRemove) {
  ASSERT_TRUE(until([&] { return v.provider_keys && v.provider_keys->statuses.has_value(); }));
  // Spaces only offer no Save.
  v.provider_keys->typed_keys["anthropic"] = "   ";
  ASSERT_TRUE(in_view("Anthropic"));
  EXPECT_FALSE(text("Save"));
  v.provider_keys->typed_keys["anthropic"] = "  sk-ant-12345678  ";
  const auto save = in_view("Save");
  ASSERT_TRUE(save);
  h.click(save->anchor.x, save->anchor.y);
  run(4);
  ASSERT_TRUE(v.provider_keys->key_message);
  EXPECT_EQ(v.provider_keys->key_message->text,
            "Anthropic key saved to a local 0600 file \u2014 your OS keychain refused it.");
  // The field's entry comes back empty when the row is drawn again.
  EXPECT_EQ(v.provider_keys->typed_keys["anthropic"], "");
  // Stored with its spaces, in a file only the user reads.
  EXPECT_EQ(mcp::keys_file_has("anthropic"), std::optional<std::string>("  sk-ant-12345678  "));
  struct stat st {};
  ASSERT_EQ(::stat(mcp::keys_file_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(checks, 1);
  ASSERT_TRUE(verdict);
  (void)verdict->send(1);
  ASSERT_TRUE(until([&] { return !v.provider_keys->pending_key_check.has_value(); }));
  EXPECT_TRUE(v.provider_keys->key_message->text.starts_with("\u26a0 Anthropic rejected this key."));
  EXPECT_FALSE(v.provider_keys->key_message->ok);
  // The reloaded status shows the stored key's tail and its place.
  ASSERT_TRUE(until([&] { return text("\u00b7\u00b7\u00b7\u00b75678 \u00b7 Local file (0600)").has_value(); }));
  // Anthropic's Remove: the one level with its row (unreadable keys offer one too).
  const auto name = in_view("Anthropic");
  ASSERT_TRUE(name);
  const auto remove = remove_beside(*name);
  ASSERT_TRUE(remove);
  h.click(remove->anchor.x, remove->anchor.y);
  run(4);
  EXPECT_EQ(v.provider_keys->key_message->text, "Anthropic key removed.");
  EXPECT_TRUE(v.provider_keys->key_message->ok);
  EXPECT_FALSE(mcp::keys_file_has("anthropic"));
}

TEST_F(ProviderKeys, AClosedCheckChannelReadsAsCouldNotAsk) {
  set_key_check_starter_for_tests([](std::string, std::string) -> std::optional<core::Receiver<std::uint8_t>> {
    auto [tx, rx] = core::bounded_channel<std::uint8_t>(1);
    return std::move(rx);  // the sender goes at once
  });
  ASSERT_TRUE(until([&] { return v.provider_keys && v.provider_keys->statuses.has_value(); }));
  v.provider_keys->typed_keys["openai"] = "sk-openai-9999";
  const auto save = in_view("Save");
  ASSERT_TRUE(save);
  h.click(save->anchor.x, save->anchor.y);
  ASSERT_TRUE(until([&] { return v.provider_keys->key_message && !v.provider_keys->pending_key_check; }));
  EXPECT_EQ(v.provider_keys->key_message->text,
            "OpenAI key saved. Drav could not reach OpenAI to check it just now, so this is not a verdict on the key.");
  EXPECT_TRUE(v.provider_keys->key_message->ok);
}

}  // namespace
}  // namespace drav::app

namespace drav::app {
namespace {

TEST_F(ProviderKeys, OnlyTheLastSavesVerdictIsShown) {
  std::vector<core::Sender<std::uint8_t>> senders;
  set_key_check_starter_for_tests([&](std::string, std::string) -> std::optional<core::Receiver<std::uint8_t>> {
    auto [tx, rx] = core::bounded_channel<std::uint8_t>(1);
    senders.push_back(std::move(tx));
    return std::move(rx);
  });
  ASSERT_TRUE(until([&] { return v.provider_keys && v.provider_keys->statuses.has_value(); }));
  for (const char* key : {"sk-first-1111", "sk-second-2222"}) {
    v.provider_keys->typed_keys["openai"] = key;
    const auto save = in_view("Save");
    ASSERT_TRUE(save);
    h.click(save->anchor.x, save->anchor.y);
    run(4);
  }
  ASSERT_EQ(senders.size(), 2u);
  // The first check answers late: nobody reads it.
  (void)senders[0].send(1);
  run(3);
  EXPECT_TRUE(v.provider_keys->pending_key_check);
  (void)senders[1].send(0);
  ASSERT_TRUE(until([&] { return !v.provider_keys->pending_key_check.has_value(); }));
  EXPECT_EQ(v.provider_keys->key_message->text, "OpenAI key saved and verified with the provider.");
  EXPECT_TRUE(v.provider_keys->key_message->ok);
  EXPECT_EQ(mcp::keys_file_has("openai"), std::optional<std::string>("sk-second-2222"));
}

}  // namespace
}  // namespace drav::app

namespace drav::app {
namespace {

TEST_F(ProviderKeys, ClosingTheWindowLeavesTheTypedKeyAllZeros) {
  std::vector<std::pair<std::string, std::string>> wiped;
  set_typed_key_wipe_observer_for_tests(
      [&](std::string_view id, std::string_view buffer) { wiped.emplace_back(id, buffer); });
  ASSERT_TRUE(until([&] { return v.provider_keys && v.provider_keys->statuses.has_value(); }));
  // A first character puts Save beside the field; the field is left of Save and the eye.
  v.provider_keys->typed_keys["anthropic"] = "s";
  const auto save = in_view("Save");
  ASSERT_TRUE(save);
  h.click(save->anchor.x - 168, save->anchor.y);
  // Long enough that the field grows its buffer more than once while typing.
  const std::string rest = "k-ant-api03-abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
  h.type_text(rest);
  run(8);
  ASSERT_EQ(v.provider_keys->typed_keys["anthropic"], "s" + rest);
  const std::size_t typed_capacity = v.provider_keys->typed_keys["anthropic"].capacity();
  // Escape closes the window; the main window then drops its view.
  std::optional<SettingsAction> action;
  h.run(1, [&] { action = show_settings_window({{0, 0}, {1000, 780}}, v, true); });
  ASSERT_TRUE(action && action->get<settings_action::Close>());
  v = new_settings_view();
  set_typed_key_wipe_observer_for_tests({});
  const auto it = std::find_if(wiped.begin(), wiped.end(), [](const auto& w) { return w.first == "anthropic"; });
  ASSERT_NE(it, wiped.end());
  EXPECT_EQ(it->second.size(), typed_capacity);
  EXPECT_EQ(it->second.find_first_not_of('\0'), std::string::npos);
}

}  // namespace
}  // namespace drav::app

namespace drav::app {
namespace {

// Run only inside a keyring session by the test below: the real Secret Service, its login
// collection locked after the key is stored, so reading and deleting the key are refused.
class ProviderKeysKeyringChild : public ProviderKeys {
 protected:
  void SetUp() override {
    mcp::reset_key_store_for_tests();
    set_key_check_starter_for_tests([](std::string, std::string) -> std::optional<core::Receiver<std::uint8_t>> {
      return std::nullopt;
    });
    v.page = SettingsPage::AI;
  }
  bool shows_part(std::string_view part) const {
    for (const auto& t : texts())
      if (t.text.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ProviderKeysKeyringChild, DISABLED_LockedKeyringRows) {
  ASSERT_EQ(mcp::keystore_put("anthropic", "sk-ant-ring-5678"), mcp::kStoredInCredentials);
  ASSERT_EQ(std::system("dbus-send --session --dest=org.freedesktop.secrets --type=method_call "
                        "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
                        "array:objpath:/org/freedesktop/secrets/collection/login >/dev/null"),
            0);
  mcp::reset_key_store_for_tests();
  ASSERT_TRUE(until([&] { return v.provider_keys && v.provider_keys->statuses.has_value(); }));
  const auto name = in_view("Anthropic");
  ASSERT_TRUE(name);
  EXPECT_TRUE(shows_part("\u26a0 Drav couldn't read your Anthropic key from your OS keychain"));
  // An unreadable key still offers Remove; the locked keyring refuses it too.
  const auto remove = remove_beside(*name);
  ASSERT_TRUE(remove);
  h.click(remove->anchor.x, remove->anchor.y);
  run(4);
  ASSERT_TRUE(v.provider_keys->key_message);
  EXPECT_EQ(v.provider_keys->key_message->text,
            "\u26a0 Anthropic key was NOT removed \u2014 your OS keychain refused Drav access to it.");
  EXPECT_FALSE(v.provider_keys->key_message->ok);
}

TEST(ProviderKeysKeyring, ReadAndDeleteRefusedRowsUnderALockedKeyring) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string cmd = "'" + std::string(DRAV_SOURCE_DIR) + "/tests/support/keyring_session.sh' '" + self +
                          "' --gtest_also_run_disabled_tests --gtest_filter=ProviderKeysKeyringChild.* 2>&1";
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  EXPECT_EQ(::pclose(p), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

}  // namespace
}  // namespace drav::app
