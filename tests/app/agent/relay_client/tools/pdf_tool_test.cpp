/*
 * Checks the create_pdf tool, from its refusal rules to a PDF made by a real converter in a
 * project folder under a temporary home. The rules are first called directly and then met again
 * through a MediaTurn, whose events tell how far a call got. The finished PDF is read back as
 * text, which needs pdftotext in /usr/bin.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "agent/relay_client/tools/builtin_tools.h"
#include "drav/platform/command.h"
#include "media_turn.h"
#include "support/temp_home.h"

namespace drav::relay {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_media::media_ctx;
using test_media::MediaTurn;

// The project is a folder below home, so a path can leave the project and still land in the
// temporary home.
class CreatePdf : public test::TempHomeTest {
 protected:
  void SetUp() override {
    project_ = home() / "proj";
    fs::create_directories(project_);
  }
  fs::path project_;
};

const std::string kReport = "# Quarterly report\n\nRevenue grew in every region this quarter.\n";

TEST_F(CreatePdf, RefusalTexts) {
  const fs::path inside = project_ / "r.pdf";
  // An empty result means the path is accepted; otherwise it holds the refusal text. Case does not
  // matter, and the last suffix decides, so x.pdf.txt is refused.
  EXPECT_FALSE(check_pdf_extension(project_ / "R.PDF"));
  EXPECT_EQ(check_pdf_extension(project_ / "x.pdf.txt").value(),
            "<create_pdf refused: " + (project_ / "x.pdf.txt").string() +
                " does not end in .pdf. A PDF saved under another file type would open in that type's program, so "
                "the tool writes only .pdf files \u2014 pass e.g. output_path=\"report.pdf\".>");
  EXPECT_TRUE(check_pdf_extension(project_ / "noext"));

  // Blanks and newlines at the ends are not counted, so this is 19 characters and refused, while
  // 20 in the check below pass.
  EXPECT_EQ(create_pdf_refusal("  " + std::string(19, 'x') + " \n", inside, project_).value(),
            "<create_pdf refused: content is 19 characters \u2014 nothing to render. Pass the document's Markdown, "
            "or make no call at all; a placeholder call is not progress.>");
  EXPECT_FALSE(create_pdf_refusal(std::string(20, 'x'), inside, project_));
  // The refusal shows the path as it was given, with its "..", though it is judged by where it
  // leads.
  const std::string outside = "<create_pdf refused: " + (project_ / "../../x.pdf").string() +
                              " is outside the project (" + project_.string() +
                              "). A PDF is written inside the project, e.g. output_path=\"report.pdf\". If there is "
                              "nothing to render, make no call.>";
  EXPECT_EQ(create_pdf_refusal(kReport, project_ / "../../x.pdf", project_).value(), outside);
  // "proj-other" begins with the same letters as "proj", so comparing the paths as plain strings
  // would wrongly place it inside.
  EXPECT_TRUE(create_pdf_refusal(kReport, home() / "proj-other" / "x.pdf", project_));
  // The ".." here stays within the project, and neither "a" nor "new" exists, so folders still to
  // be made must not cause a refusal.
  EXPECT_FALSE(create_pdf_refusal(kReport, project_ / "a" / ".." / "new" / "x.pdf", project_));
  // A link inside the project that leads out of it.
  fs::create_directories(home() / "elsewhere");
  // By its text the path is inside, so the check has to follow links to see where the file would
  // land.
  fs::create_directory_symlink(home() / "elsewhere", project_ / "out");
  EXPECT_TRUE(create_pdf_refusal(kReport, project_ / "out" / "x.pdf", project_));
}

TEST_F(CreatePdf, ArgumentsAndRefusalsThroughTheTool) {
  MediaTurn turn(media_ctx(project_, true));
  // A number is not usable as a path and no other name is given, so the call ends without one.
  const ToolResult none = turn.run("create_pdf", {{"content", kReport}, {"output_path", 5}});
  EXPECT_EQ(none.outcome, ToolOutcome::Denied);
  EXPECT_TRUE(none.content.starts_with("<create_pdf: no output path given.")) << none.content;
  // A number is skipped and the next alias that is a text is used.
  const ToolResult alias = turn.run("create_pdf", {{"content", kReport}, {"output_path", 5}, {"filename", "a.txt"}}, "c2");
  EXPECT_TRUE(alias.content.find((project_ / "a.txt").string() + " does not end in .pdf") != std::string::npos)
      << alias.content;
  // The tool has its own order of preference among the names: output_path wins although out is
  // also a text.
  const ToolResult order =
      turn.run("create_pdf", {{"content", kReport}, {"out", "b.txt"}, {"output_path", "c.txt"}}, "c3");
  EXPECT_NE(order.content.find((project_ / "c.txt").string()), std::string::npos) << order.content;
  const ToolResult climb = turn.run("create_pdf", {{"content", kReport}, {"output_path", "../../x.pdf"}}, "c4");
  EXPECT_EQ(climb.outcome, ToolOutcome::Denied);
  EXPECT_NE(climb.content.find("is outside the project"), std::string::npos) << climb.content;
  const ToolResult tiny = turn.run("create_pdf", {{"content", "hi"}, {"output_path", "t.pdf"}}, "c5");
  EXPECT_EQ(tiny.outcome, ToolOutcome::Denied);
  EXPECT_NE(tiny.content.find("content is 2 characters"), std::string::npos);
  EXPECT_FALSE(fs::exists(home() / "x.pdf"));
  // A refused call must not be announced as started. Asking for the events ends the turn, so this
  // comes after the last run.
  for (const auto& e : turn.events()) EXPECT_NE(e.name, "ToolStarted") << e.title;
}

// The content is too short and no path is given, yet the answer speaks only of the remote session:
// that check comes before the others.
TEST_F(CreatePdf, RemoteTurnIsRefusedAtOnce) {
  ToolCallContext ctx = media_ctx(project_, true);
  ctx.remote = RemoteTarget{};
  ctx.remote->target = "box";
  MediaTurn turn(ctx);
  const ToolResult r = turn.run("create_pdf", {{"content", "x"}});
  EXPECT_EQ(r.content, "<error: create_pdf runs locally only; it is not available for remote (SSH) sessions>");
  for (const auto& e : turn.events()) EXPECT_NE(e.name, "ToolFinished");
}

// The first element is the program and the rest are its arguments. A failed command is recorded as
// a test failure, and one that gave no result returns an empty text, so the caller can go on.
std::string run_text(std::vector<std::string> argv) {
  platform::Command cmd(argv.front());
  cmd.args(std::vector<std::string>(argv.begin() + 1, argv.end()));
  auto out = cmd.output();
  EXPECT_TRUE(out && out->status.success()) << argv.front();
  return out ? out->stdout_text : "";
}

TEST_F(CreatePdf, MakesARealPdf) {
  MediaTurn turn(media_ctx(project_, true));
  const ToolResult r =
      turn.run("create_pdf", {{"content", kReport}, {"path", "docs/Report.PDF"}, {"title", "Quarterly report"}});
  // The docs folder does not exist beforehand, so the tool has to make it, and the upper-case
  // suffix is kept in the file name.
  const fs::path made = project_ / "docs" / "Report.PDF";
  ASSERT_EQ(r.outcome, ToolOutcome::Ok) << r.content;
  // What follows "via" is left open, so the test does not depend on which converter made the file.
  EXPECT_TRUE(r.content.starts_with("<created PDF at docs/Report.PDF via ")) << r.content;
  ASSERT_TRUE(fs::exists(made));
  const std::string text = run_text({"/usr/bin/pdftotext", made.string(), "-"});
  // Short phrases are searched for because text taken from a PDF may be broken into lines
  // differently from the source.
  EXPECT_NE(text.find("Quarterly report"), std::string::npos) << text;
  EXPECT_NE(text.find("Revenue grew"), std::string::npos) << text;
  const auto seen = turn.events();
  std::vector<std::string> names;
  for (const auto& e : seen) names.push_back(e.name);
  // The whole list is compared, so the order counts: PdfCreated falls between start and finish,
  // and no further event may appear.
  EXPECT_EQ(names, (std::vector<std::string>{"ToolStarted", "PdfCreated", "ToolFinished"}));
  EXPECT_EQ(seen[0].title, "Create PDF");
  EXPECT_EQ(seen[0].detail, "docs/Report.PDF");
}

TEST_F(CreatePdf, FailedConversionSettlesFailed) {
  // An unknown converter lets the arguments pass and the conversion fail. That settles as Failed,
  // not as the Denied of a refusal, and no file may be left at the target.
  temp_home_.set_env("DRAV_PDF_BACKEND", "no-such-maker");
  MediaTurn turn(media_ctx(project_, true));
  const ToolResult r = turn.run("create_pdf", {{"content", kReport}, {"output_path", "r.pdf"}});
  EXPECT_EQ(r.outcome, ToolOutcome::Failed);
  EXPECT_TRUE(r.content.starts_with("<error creating PDF: ")) << r.content;
  EXPECT_FALSE(fs::exists(project_ / "r.pdf"));

  ToolCallContext stopped = media_ctx(project_, true);
  // The flag is set before the call, so the turn is already cancelled when the tool runs.
  stopped.cancelled->store(1);
  // With the bad converter name still set, the second call could fail for that reason instead of
  // the cancel.
  temp_home_.unset_env("DRAV_PDF_BACKEND");
  MediaTurn second(stopped);
  const ToolResult c = second.run("create_pdf", {{"content", kReport}, {"output_path", "s.pdf"}});
  EXPECT_EQ(c.outcome, ToolOutcome::Failed);
  EXPECT_EQ(c.content, "<error creating PDF: cancelled>");
}

// With tools off in the context, a text of two characters and a path outside the project both go
// through, though the tests above see each of them denied.
TEST_F(CreatePdf, ToolsOffSkipsTheProjectAndContentChecks) {
  MediaTurn turn(media_ctx(project_, false));
  const ToolResult r = turn.run("create_pdf", {{"content", "hi"}, {"output_path", (home() / "outside.pdf").string()}});
  EXPECT_EQ(r.outcome, ToolOutcome::Ok) << r.content;
  EXPECT_TRUE(fs::exists(home() / "outside.pdf"));
}

}  // namespace
}  // namespace drav::relay
