// The "/name" prompt worker: which prompt a name finds, its inputs, defaults and extra text,
// and the one answer it sends.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "drav/core/channel.h"
#include "library/prompt.h"
#include "library/scan.h"
#include "support/temp_home.h"

namespace drav::library {
namespace {
namespace fs = std::filesystem;

// Each test puts prompt files under a temporary home, lists them as library items, and hands the
// list with a name, input values and extra words to the filling function. The whole result is
// compared: text ready to send, rows for a form, or a refusal sentence. Most lists are built by
// hand, so their order, kinds and enabled flags are the test's choice, while one item comes from a
// real library scan. The prompt's text is read from the item's path at the time of the call, so
// the file matters as much as the item. The last test sends the same request through a worker
// thread and a channel.
class SlashPrompt : public test::TempHomeTest {
 protected:
  // A user prompt in a markdown file of its own.
  LibraryItem file_prompt(const std::string& name, std::string_view text, bool enabled = true) {
    // The counter keeps two prompts of one name in separate files: the two "ship" prompts become
    // ship-2.md and ship-3.md. It also parts "Review" from "review" on a file system that ignores
    // case.
    const fs::path path = home() / "prompts" / (name + "-" + std::to_string(files_++) + ".md");
    fs::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // anyone reads it. Binary mode keeps the line endings as given.
    std::ofstream(path, std::ios::binary) << text;
    const ParsedPrompt parsed = parse_prompt_markdown(text);
    LibraryItem item;
    item.kind = LibraryKind::prompt;
    item.source = LibrarySource::user;
    item.name = name;
    item.title = parsed.title;
    item.inputs = parsed.inputs;
    item.path = path;
    item.enabled = enabled;
    return item;
  }
  // The shipped fix-this-error prompt as the library lists it.
  static LibraryItem shipped(std::string_view name) {
    // The index is local, so the match is returned as a copy that outlives it.
    const LibraryIndex index = scan_library(std::nullopt);
    for (const LibraryItem& it : *index.items)
      if (it.kind == LibraryKind::prompt && it.name == name) return it;
    // This records a failure without ending the test; the caller goes on with an empty item.
    ADD_FAILURE() << "no built-in prompt " << name;
    return {};
  }
  // Each test gets a fresh fixture, so the count starts at 0 again.
  int files_ = 0;
};

// The parameters run values, then extra, but the request's fields run extra, then values; the
// initializer swaps them. The list goes into a shared pointer the request owns, so the request can
// move to another thread without pointing into the test's own vector.
SlashPromptRequest request(std::vector<LibraryItem> items, std::string name, PromptValues values = {},
                           std::optional<std::string> extra = std::nullopt) {
  return {std::make_shared<const std::vector<LibraryItem>>(std::move(items)), std::move(name), std::move(extra),
          std::move(values)};
}

// The curly quotation marks as UTF-8 bytes, written as escapes so the source's encoding does not
// matter.
constexpr std::string_view kQ1 = "\xE2\x80\x9C", kQ2 = "\xE2\x80\x9D";
std::string not_enabled(const std::string& name) {
  return std::string(kQ1) + "/" + name + std::string(kQ2) + " is no longer an enabled prompt in your Library.";
}

TEST_F(SlashPrompt, WhichPromptANameFinds) {
  LibraryItem upper = file_prompt("Review", "Upper case review.");
  LibraryItem lower = file_prompt("review", "Lower case review.");
  LibraryItem first = file_prompt("ship", "First ship.");
  LibraryItem later = file_prompt("ship", "Later ship.");
  LibraryItem on = file_prompt("tidy", "Tidy on.");
  LibraryItem off_later = file_prompt("tidy", "Tidy off.", false);
  LibraryItem off = file_prompt("off", "Never sent.", false);
  // Both prompts are enabled and have text, yet the table expects refusals: a name held by a
  // built-in command does not find a prompt.
  LibraryItem plan = file_prompt("plan", "Shadows the built-in command.");
  LibraryItem compact = file_prompt("compact", "Shadows it too.");
  LibraryItem skill = file_prompt("skill-only", "A skill of that name.");
  // Only the kind changes. The file stays readable and the item enabled, so the refusal can come
  // from nothing else.
  skill.kind = LibraryKind::skill;
  // Order is part of the test: "first" stands before "later", and "on" before "off_later".
  const std::vector<LibraryItem> items = {upper, lower, first, later, on, off_later, off, plan, compact, skill};
  struct Case {
    std::string name;
    SlashPromptResult want;
  };
  // Names match by exact case, so "REVIEW" finds neither of the two spellings. Disabled, reserved,
  // wrong-kind and unknown names all give the same sentence.
  const std::vector<Case> cases = {
      {"review", slash_prompt::Ready{"Lower case review."}},
      {"Review", slash_prompt::Ready{"Upper case review."}},
      {"REVIEW", slash_prompt::Failed{not_enabled("REVIEW")}},
      {"ship", slash_prompt::Ready{"Later ship."}},
      // The last of a name stands for it, so its being off hides the earlier one.
      {"tidy", slash_prompt::Failed{not_enabled("tidy")}},
      {"off", slash_prompt::Failed{not_enabled("off")}},
      {"plan", slash_prompt::Failed{not_enabled("plan")}},
      {"compact", slash_prompt::Failed{not_enabled("compact")}},
      {"skill-only", slash_prompt::Failed{not_enabled("skill-only")}},
      {"nosuch", slash_prompt::Failed{not_enabled("nosuch")}},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_slash_prompt(request(items, c.name)), c.want) << c.name;
  // A request without any list is answered like one whose list lacks the name.
  EXPECT_EQ(fill_slash_prompt(SlashPromptRequest{nullptr, "review", {}, {}}),
            SlashPromptResult(slash_prompt::Failed{not_enabled("review")}));
}

TEST_F(SlashPrompt, InputsDefaultsAndExtraText) {
  const LibraryItem fix = shipped("fix-this-error");
  // A required input without a value: the form's rows, with the prompt's own title.
  EXPECT_EQ(fill_slash_prompt(request({fix}, "fix-this-error")),
            SlashPromptResult(slash_prompt::NeedsInputs{"fix-this-error", "Fix this error", {{"error", "", "", true}}}));
  // A value of white space alone counts as missing, but the row gives it back unchanged.
  EXPECT_EQ(fill_slash_prompt(request({fix}, "fix-this-error", {{"error", "  "}})),
            SlashPromptResult(slash_prompt::NeedsInputs{"fix-this-error", "Fix this error", {{"error", "", "  ", true}}}));
  const auto filled = fill_slash_prompt(request({fix}, "fix-this-error", {{"error", "boom"}}));
  // Stops the test here on another result, where std::get would throw.
  ASSERT_TRUE(std::holds_alternative<slash_prompt::Ready>(filled));
  const std::string& text = std::get<slash_prompt::Ready>(filled).text;
  EXPECT_TRUE(text.starts_with("I get this error:\r\n\r\nboom\r\n\r\nFind the root cause")) << text;
  EXPECT_EQ(text.find("{{"), std::string::npos) << text;

  // Neither input says whether it is required: "lang" has a default and becomes optional, "file"
  // has none and becomes required. The body writes its placeholders with and without inner spaces,
  // and both forms must be filled.
  const LibraryItem lang = file_prompt("lang",
                                       "---\ntitle: \"  \"\ninputs:\n  - name: lang\n    default: Rust\n    description: "
                                       "The language\n  - name: file\n---\nPort {{ file }} to {{lang}} ({{ lang }}).\n");
  EXPECT_EQ(fill_slash_prompt(request({lang}, "lang", {{"file", "a.c"}})),
            SlashPromptResult(slash_prompt::Ready{"Port a.c to Rust (Rust)."}));
  // The rows show the default where no value is given; a blank title gives "/name".
  EXPECT_EQ(fill_slash_prompt(request({lang}, "lang")),
            SlashPromptResult(slash_prompt::NeedsInputs{
                "lang", "/lang", {{"lang", "The language", "Rust", false}, {"file", "", "", true}}}));
  LibraryItem titled = lang;
  // The file's own title is still blank, so "Port it" can only come from the item, trimmed at both
  // ends.
  titled.title = "  Port it \t";
  EXPECT_EQ(std::get<slash_prompt::NeedsInputs>(fill_slash_prompt(request({titled}, "lang"))).title, "Port it");
  // The given "Go" takes the place of the default "Rust" in the row, even though "file" still
  // holds the prompt back.
  EXPECT_EQ(fill_slash_prompt(request({lang}, "lang", {{"lang", "Go"}}, std::nullopt)),
            SlashPromptResult(slash_prompt::NeedsInputs{
                "lang", "/lang", {{"lang", "The language", "Go", false}, {"file", "", "", true}}}));

  // Extra words go after the prompt's text, less its trailing white space, and an empty line;
  // without them the text is sent as filled.
  const LibraryItem hello = file_prompt("hello", "Say {{who}}");
  EXPECT_EQ(fill_slash_prompt(request({hello}, "hello", {{"who", "hello \n"}})),
            SlashPromptResult(slash_prompt::Ready{"Say hello \n"}));
  // Trimming happens after filling: "Say hello \n" loses the space and line break that came from
  // the value, then gets "\n\n" and "to Ann".
  EXPECT_EQ(fill_slash_prompt(request({hello}, "hello", {{"who", "hello \n"}}, "to Ann")),
            SlashPromptResult(slash_prompt::Ready{"Say hello\n\nto Ann"}));
}

TEST_F(SlashPrompt, FilesThatGiveNothingToSend) {
  LibraryItem gone = file_prompt("gone", "Was here.");
  // The item was listed while the file existed, as when a file is deleted after a scan.
  fs::remove(*gone.path);
  // "required: false" matters: without it and without a default, the answer would be a form. Here
  // the only placeholder fills with nothing, which leaves an empty text.
  const LibraryItem blank = file_prompt("blank", "---\ninputs:\n  - name: opt\n    required: false\n---\n{{opt}}\n");
  LibraryItem broken = file_prompt("broken", "");
  const fs::path object = home() / "prompts" / "broken.prompt.json";
  // Well-formed JSON with no body; it gets the same refusal as a file that is gone.
  std::ofstream(object, std::ios::binary) << R"({"title":"T","description":"D"})";
  broken.path = object;
  EXPECT_EQ(fill_slash_prompt(request({gone}, "gone")),
            SlashPromptResult(slash_prompt::Failed{"Drav could not read " + std::string(kQ1) + "/gone" + std::string(kQ2) + "."}));
  EXPECT_EQ(fill_slash_prompt(request({broken}, "broken")),
            SlashPromptResult(slash_prompt::Failed{"Drav could not read " + std::string(kQ1) + "/broken" + std::string(kQ2) + "."}));
  EXPECT_EQ(fill_slash_prompt(request({blank}, "blank")),
            SlashPromptResult(slash_prompt::Failed{std::string(kQ1) + "/blank" + std::string(kQ2) +
                                                   " has no text to send \xE2\x80\x94 open it in Settings \xE2\x96\xB8 Library."}));
}

// The worker answers once on its channel and lets it go.
TEST_F(SlashPrompt, TheWorkerSendsOneAnswer) {
  const LibraryItem hello = file_prompt("hello", "Say hello.");
  auto [tx, rx] = core::make_channel<SlashPromptResult>(std::size_t{1});
  // The sender moves into the thread, so the test keeps none and can see the channel close. The
  // lambda is mutable because it moves its captures on.
  std::thread worker(
      [req = request({hello}, "hello", {}, "now"), tx = std::move(tx)]() mutable { expand_slash_prompt(std::move(req), std::move(tx)); });
  auto got = rx.recv_timeout(std::chrono::seconds(60));
  // Joined before the assertion, since leaving the test with a joinable thread would end the whole
  // program.
  worker.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, SlashPromptResult(slash_prompt::Ready{"Say hello.\n\nnow"}));
  // The worker has ended, so a second answer would still be waiting here; Disconnected shows there
  // was none.
  EXPECT_EQ(rx.try_recv().error(), core::TryRecvError::Disconnected);
}

}  // namespace
}  // namespace drav::library
