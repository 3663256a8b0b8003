#include <gtest/gtest.h>

#include <regex>

#include "agent/convo/saved_conversation.h"
#include "app/services/export_redaction.h"
#include "support/temp_home.h"

namespace drav {
namespace {

using namespace app;

class ExportRedaction : public test::TempHomeTest {};

TEST_F(ExportRedaction, HomeAndUserFromTheEnvironment) {
  struct Case {
    std::optional<std::string> home, user;
    std::string text, want;
    std::uint64_t replaced;
  };
  const Case cases[] = {
      {"/home/alice/", "bob", "/home/alice/project and bob", "~/project and bob", 1},  // trailing "/" trimmed; 3 letters unused
      {"/", "carl", "/etc and carlos", "/etc and useros", 1},                           // "/" trims to nothing
      {"/home/alice", "alice", "/home/alice/x by alice in malice", "~/x by user in muser", 3},
      {"C:\\", std::nullopt, "C:\\Windows", "~\\Windows", 1},                          // 2 bytes kept
      {"", "dave", "/home/dave", "/home/user", 1},                                     // empty HOME: no home
  };
  for (const Case& c : cases) {
    if (c.home) temp_home_.set_env("HOME", *c.home);
    else temp_home_.unset_env("HOME");
    temp_home_.set_env("USERPROFILE", "/should/not/be/used");
    if (c.user) temp_home_.set_env("USER", *c.user);
    else temp_home_.unset_env("USER");
    temp_home_.unset_env("USERNAME");
    app::ExportRedaction r = current_user_name(false, true);
    EXPECT_EQ(replace_home_paths(r, c.text), c.want) << c.text;
    EXPECT_EQ(r.replaced, c.replaced) << c.text;
    EXPECT_EQ(r.masked, 0u);
  }
}

TEST_F(ExportRedaction, UserProfileOnlyWithoutHome) {
  temp_home_.unset_env("HOME");
  temp_home_.set_env("USERPROFILE", "/Users/zed/");
  temp_home_.unset_env("USER");
  temp_home_.set_env("USERNAME", "zedd");
  app::ExportRedaction r = current_user_name(false, true);
  EXPECT_EQ(r.home, "/Users/zed");
  EXPECT_EQ(r.user, "zedd");
}

TEST_F(ExportRedaction, OptionsOffPassTextAndMaskingCountsSeparately) {
  temp_home_.set_env("HOME", "/home/alice");
  temp_home_.set_env("USER", "alice");
  const std::string text = "cd /home/alice && export API_TOKEN=Zx81kQm2Lp0wRt7vNs4yBc";
  app::ExportRedaction none = current_user_name(false, false);
  EXPECT_EQ(replace_home_paths(none, text), text);
  EXPECT_EQ(none.masked + none.replaced, 0u);

  app::ExportRedaction mask = current_user_name(true, false);
  const std::string masked = replace_home_paths(mask, text);
  EXPECT_EQ(masked.find("Zx81kQm2Lp0wRt7vNs4yBc"), std::string::npos) << masked;
  EXPECT_NE(masked.find("[REDACTED]"), std::string::npos) << masked;
  EXPECT_GE(mask.masked, 1u);
  EXPECT_EQ(mask.replaced, 0u);
}

TEST_F(ExportRedaction, EveryFreeTextOfTheConversation) {
  temp_home_.set_env("HOME", "/home/alice");
  temp_home_.set_env("USER", "nobody-here");
  const std::string h = "/home/alice";
  agent::SavedConversation c;
  c.title = h + " title";
  c.cwd = h;
  c.worker_panes = {{7, h + "n", h + "h", h + "m", h + "t", h + "c"}};
  c.plan = agent::SavedPlan{h, h, h, "in_progress", h};
  using namespace agent;
  c.items.push_back(ChatItem::user(h));
  c.items.push_back(chat::Assistant{h, h, true, {}, {}, 0});
  c.items.push_back(chat::Tasks{{{kTaskDone, h}}});
  c.items.push_back(chat::Tool{h, h, ToolStatus::Ok, h, R"({"id":"/home/alice/keep","path":"/home/alice/x","n":3})"});
  c.items.push_back(chat::Shell{h, h, 0});
  c.items.push_back(chat::Question{h, {h}, h, h});
  c.items.push_back(chat::Approval{h, h, std::nullopt, h});
  c.items.push_back(chat::Diff{h, 1, 0, {{1, h}}});
  c.items.push_back(chat::Pdf{h, h + "-backend", h, h});
  c.items.push_back(chat::Audio{h, h + "-voice", h + "-model", 1, 2, 0.5f});
  c.items.push_back(ChatItem::notice(h));
  c.items.push_back(chat::WorkerNote{h, agent::WorkerNoteKind::Working, h});
  c.items.push_back(chat::Summary{h});
  app::ExportRedaction r = current_user_name(false, true);
  redact_conversation(r, c);
  auto text = write_saved_conversation(c);
  ASSERT_TRUE(text);
  // What stays: the backend, voice and model names, and the card's id.
  std::string rest = *text;
  for (const char* kept : {"/home/alice-backend", "/home/alice-voice", "/home/alice-model", "/home/alice/keep"}) {
    const auto at = rest.find(kept);
    ASSERT_NE(at, std::string::npos) << kept << "\n" << *text;
    rest.erase(at, std::string_view(kept).size());
  }
  EXPECT_EQ(rest.find("/home/alice"), std::string::npos) << *text;
  EXPECT_EQ(std::get<kApproval>(c.items[6]).abandoned, "~");
  EXPECT_EQ(std::get<kTool>(c.items[3]).card, R"({"id":"/home/alice/keep","n":3,"path":"~/x"})");
  EXPECT_EQ(c.title, "~ title");
  EXPECT_EQ(c.worker_panes[0].pane, 7u);
}

// The literal loop the placeholder pass must match byte for byte, on another engine.
std::string literal_loop(std::string text) {
  static const char* kFormats[] = {
      R"(sk-[A-Za-z0-9_\-]{16,})", R"(sk_live_[A-Za-z0-9]+)", R"(sk_test_[A-Za-z0-9]+)", R"(whsec_[A-Za-z0-9]{16,})",
      R"(AIza[0-9A-Za-z_\-]{20,})", R"(gsk_[A-Za-z0-9]{20,})", R"(tvly-[A-Za-z0-9_\-]{16,})",
      R"(xai-[A-Za-z0-9]{20,})", R"(GOCSPX-[A-Za-z0-9_\-]{10,})", R"(AKIA[A-Z0-9]{16})",
      R"([0-9]{9,10}:AA[A-Za-z0-9_\-]{30,})", R"(nvapi-[A-Za-z0-9_\-]{16,})", R"(-----BEGIN [A-Z ]*PRIVATE KEY-----)"};
  std::vector<std::pair<std::string, int>> table;
  for (const char* f : kFormats) {
    const std::regex re(f);
    std::smatch m;
    while (std::regex_search(text, m, re)) {
      const std::string secret = m.str();
      int n = 0;
      for (const auto& [s, k] : table)
        if (s == secret) n = k;
      if (n == 0) table.emplace_back(secret, n = int(table.size()) + 1);
      const std::string ph = "{{secret:" + std::to_string(n) + "}}";
      std::string out;
      std::size_t from = 0, at;
      while ((at = text.find(secret, from)) != std::string::npos) {
        out.append(text, from, at - from).append(ph);
        from = at + secret.size();
      }
      text = out + text.substr(from);
    }
  }
  return text;
}

TEST(SecretPlaceholders, NumbersFollowTheFormatOrder) {
  const std::string aws = "AKIAABCDEFGHIJKLMNOP", openai = "sk-abcdefghijklmnop1234";
  ExportEntries e{{"a.txt", aws + " then " + openai + " and " + aws + " again"}};
  insert_secret_placeholders(e);
  EXPECT_EQ(e["a.txt"], "{{secret:2}} then {{secret:1}} and {{secret:2}} again");
}

TEST(SecretPlaceholders, OnlyThePemBeginLineChanges) {
  const std::string body = "\nMIIEowIBAAKCAQEA0Z3VS5JJcds3xfn\n-----END RSA PRIVATE KEY-----\n";
  ExportEntries e{{"evicted/out.txt", "key:\n-----BEGIN RSA PRIVATE KEY-----" + body}};
  insert_secret_placeholders(e);
  EXPECT_EQ(e["evicted/out.txt"], "key:\n{{secret:1}}" + body);
}

TEST(SecretPlaceholders, NonUtf8EntriesStayAndASecondPassChangesNothing) {
  const std::string bad = "AKIAABCDEFGHIJKLMNOP \xff\xfe";
  ExportEntries e{{"bin", bad}, {"ok", "gsk_ABCDEFGHIJKLMNOPQRSTUV and whsec_abcdefghijklmnopq"}};
  insert_secret_placeholders(e);
  EXPECT_EQ(e["bin"], bad);
  EXPECT_EQ(e["ok"], "{{secret:2}} and {{secret:1}}");
  const ExportEntries once = e;
  insert_secret_placeholders(e);
  EXPECT_EQ(e, once);
}

TEST(SecretPlaceholders, MatchesTheLiteralLoopOnOverlappingKeys) {
  // Keys that are prefixes of other keys, keys inside words, every format, repeats.
  const std::string text =
      "xsk-AAAAAAAAAAAAAAAAAAAA sk-AAAAAAAAAAAAAAAAAAAAB sk_live_abc sk_live_abcd sk_test_Z whsec_0123456789abcdefXYZ "
      "AIzaSyA-12345678901234567_89 gsk_ABCDEFGHIJKLMNOPQRSTUVWX tvly-dev-0123456789abcdef xai-ABCDEFGHIJKLMNOPQRST "
      "GOCSPX-abc_def-ghij AKIAABCDEFGHIJKLMNOPQ 123456789:AAHfiqksKZ8WmR2zSjiQ7_v4TMAKdiHm9T0 "
      "1234567890:AA" + std::string(31, 'x') + " nvapi-abcdefghijklmnop-_ "
      "-----BEGIN OPENSSH PRIVATE KEY----- -----BEGIN PRIVATE KEY----- sk-AAAAAAAAAAAAAAAAAAAA again AKIAABCDEFGHIJKLMNOPQ";
  // A value found first that sits inside a later match: the order of replacement decides.
  const std::string nested = "AKIA0000000000000000 then AKIAAKIA00000000000000000 and sk-" + std::string(20, 'b') +
                             " sk-x" + std::string(20, 'b');
  EXPECT_EQ(secret_placeholders_in(nested), literal_loop(nested));
  EXPECT_NE(secret_placeholders_in(nested).find("AKIA{{secret:3}}0"), std::string::npos) << secret_placeholders_in(nested);
  EXPECT_EQ(secret_placeholders_in(text), literal_loop(text));
  EXPECT_NE(secret_placeholders_in(text), text);
}

TEST(SecretPlaceholders, ManyRepeatedKeysMatchTheLiteralLoop) {
  // Keys that never overlap one another, each several times, between ordinary lines.
  std::string text;
  for (int i = 0; i < 600; ++i) {
    const int k = (i * 7) % 30;
    char key[64];
    if (k % 3 == 0) std::snprintf(key, sizeof key, "AKIA%016d", k);
    else if (k % 3 == 1) std::snprintf(key, sizeof key, "sk-proj%020d", k);
    else std::snprintf(key, sizeof key, "gsk_%024d", k);
    text += "line " + std::to_string(i) + " uses " + key + " here\n";
  }
  const std::string ours = secret_placeholders_in(text);
  EXPECT_EQ(ours, literal_loop(text));
  EXPECT_NE(ours.find("{{secret:30}}"), std::string::npos);
  EXPECT_EQ(ours.find("{{secret:31}}"), std::string::npos);
}

}  // namespace
}  // namespace drav
