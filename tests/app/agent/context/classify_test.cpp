#include "agent/context/classify.h"

#include <gtest/gtest.h>

#include <string>

#include "agent/context/image_attachment.h"

namespace drav::agent {
namespace {

TEST(Classify, MessagesAndCommands) {
  struct Case {
    const char* text;
    bool message;
  } cases[] = {
      {"   \t ", true},
      {"!ls -la | grep x?", false},          // the exclamation mark wins
      {"ls -la | grep foo?", true},          // a trailing question mark wins over syntax
      {"ls", false},                         // the two-letter listing command
      {"LS", false},
      {"yes", true},
      {"continue", true},
      {"no", true},
      {"git", false},
      {"refactoring", true},                 // one word that names no command
      {"git the file", false},               // 3 words, 2 common (0.67 < 0.8), known first word
      {"git is the best", true},             // 4 words, 3 common (0.75 >= 0.6)
      {"ls all the folders", true},         // 4 words, ratio 0.5, known first, no syntax
      {"grep foo bar | wc -l and more", false},
      {"cat a > b", false},
      {"please explain this code", true},
      {"what does it do", true},
      {"git log --oneline", false},
      {"npm run build2 now", true},          // "build2" holds a digit: not common; 4 words, no syntax
      {"cd ~/src", false},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_prompt(c.text), c.message) << c.text;
}

TEST(Classify, ShellSyntaxAndKnownCommands) {
  for (const char* t : {"a|b", "a && b", "x;y", "$(pwd)", "`id`", "./run", "../x", "*.c", "--help", "~/a"})
    EXPECT_TRUE(looks_like_shell_syntax(t)) << t;
  EXPECT_FALSE(looks_like_shell_syntax("please fix the bug"));
  EXPECT_TRUE(is_known_command("Docker"));
  EXPECT_TRUE(is_known_command("sh"));  // found on the PATH
  EXPECT_FALSE(is_known_command("definitely-not-a-command-here"));
}

TEST(Classify, ParallelWork) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {
      {"Investigate the flaky test IN PARALLEL", true},
      {"do it simultaneously", false},
      {"do it simultaneously and delegate", true},
      {"spawn a worker", true},
      {"Use SUBAGENTS for this", true},
      {"run these in parallel", false},
      {"ÉQUIPE: orchestrate the refactor", true},
      {"workers and investigators", true},
  };
  for (const auto& c : cases) EXPECT_EQ(mentions_parallel_work(c.text), c.want) << c.text;
}

TEST(PdfPages, EstimatesOfAttachedPdfs) {
  // 2,500,000 characters that do not decode: 2 pages.
  EXPECT_EQ(estimate_pdf_pages(0, std::string(2'500'000, '!')), 8'000u);
  EXPECT_EQ(estimate_pdf_pages(0, std::string("!!")), 4'000u);  // at least one page
  // A small PDF with two page objects and one pages object.
  std::string pdf = "%PDF-1.4\n1 0 obj << /Type /Pages /Kids [2 0 R 3 0 R] >> endobj\n"
                    "2 0 obj << /Type /Page >> endobj\n3 0 obj << /Type\n/Page /Parent 1 0 R >> endobj\n";
  pdf.resize(3000, ' ');
  const std::vector<std::uint8_t> bytes(pdf.begin(), pdf.end());
  EXPECT_EQ(estimate_pdf_pages(100, "  " + base64_text(bytes) + "\n"), 100u + 8'000u);
  // 2,000,000 decoded bytes without page objects: by size.
  const std::vector<std::uint8_t> plain(2'000'000, 'a');
  EXPECT_EQ(estimate_pdf_pages(0, base64_text(plain)), 8'000u);
  const std::string_view two[] = {"!!", "!!"};
  EXPECT_EQ(estimate_pdf_pages(0, std::span<const std::string_view>(two)), 8'000u);
}

TEST(PdfPages, Base64DecodingIsStrict) {
  std::string out;
  EXPECT_TRUE(decode_base64("aGVsbG8=", out));
  EXPECT_EQ(out, "hello");
  EXPECT_TRUE(decode_base64("", out));
  EXPECT_FALSE(decode_base64("aGVsbG8", out));   // unpadded
  EXPECT_FALSE(decode_base64("aGVsbG9=", out));  // trailing bits set
  EXPECT_FALSE(decode_base64("aGV sbG8=", out));
}

}  // namespace
}  // namespace drav::agent
