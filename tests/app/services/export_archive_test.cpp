/*
 * Exports a saved conversation to a real zip archive and inspects it with outside tools, so the
 * format is judged by other readers than the app's own code. Most tests name the target through
 * DRAV_TEST_EXPORT_TO and fail if a dialog is asked for; the last one leaves it unset and puts a
 * fake zenity first on PATH. The fixture writes the conversation under the temporary home, where
 * the archives land too. The cases also cover names already taken, unreadable input and a target
 * that can't be written.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "agent/convo/saved_conversation.h"
#include "agent/harness/text_helpers.h"
#include "app/services/export_dialog.h"
#include "drav/platform/command.h"
#include "support/temp_home.h"

namespace drav {
namespace {

using namespace app;
namespace fs = std::filesystem;

class ExportDialog : public test::TempHomeTest {
 protected:
  // Writes a three-item conversation and returns its path. The file stem "c-1" matters: it becomes
  // the conversation id in meta.json and must match the session whose evicted outputs are
  // exported. The comma in the model name forces quoting in usage.csv.
  fs::path saved_file() {
    agent::SavedConversation c;
    c.title = "Notes: the Release plan!";
    agent::UsageView u;
    u.model = "o3,mini";
    c.items = {agent::ChatItem::user("ship it"), agent::chat::Assistant{"done", "", true, u, {}, 0},
               agent::chat::Tool{"Read file", "a.txt", agent::ToolStatus::Ok, "text", std::nullopt}};
    const fs::path f = home() / "c-1.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the path is returned.
    std::ofstream(f) << agent::write_saved_conversation(c).value();
    return f;
  }
  // Returns the program's standard output. If it can't be run, the test is marked failed and an
  // empty string comes back, leaving `code` untouched; a process that ended without an exit code
  // gives -1.
  static std::string run(const std::string& program, std::vector<std::string> args, int* code = nullptr) {
    platform::Command cmd(program);
    cmd.args(std::move(args));
    auto out = cmd.output();
    EXPECT_TRUE(out) << program;
    if (!out) return {};
    if (code) *code = out->status.exit_code().value_or(-1);
    return out->stdout_text;
  }
  // Exports with a dialog callback that fails the test when called, so the target has to come from
  // the environment or the export has to stop earlier.
  static ExportResult no_dialog(const fs::path& f) {
    return export_conversation(f, false, false, [](const std::string&) -> SaveAnswer {
      ADD_FAILURE() << "no dialog expected";
      return {};
    });
  }
};

TEST_F(ExportDialog, TheArchiveIsWhatZipReadersExpect) {
  // The evicted output must be on disk before the export, which packs it under evicted/.
  const fs::path evicted = relay::evicted_dir_for_session("c-1");
  fs::create_directories(evicted);
  std::ofstream(evicted / "call-1.txt") << "full output";
  fs::create_directories(home() / "out");
  const fs::path target = home() / "out" / "x.zip";
  // The spaces around the path check that the value is trimmed; the result must equal the bare
  // target.
  temp_home_.set_env("DRAV_TEST_EXPORT_TO", "  " + target.string() + "  ");
  const ExportResult r = no_dialog(saved_file());
  ASSERT_EQ(r.kind, ExportResultKind::Exported) << r.detail;
  EXPECT_EQ(r.path, target);
  EXPECT_EQ(r.archive_bytes, fs::file_size(target));
  EXPECT_EQ(r.items, 3u);
  // The 14 is the length of "Exported to " (12) plus " (" (2), so the comparison stops just before
  // the size, which isn't fixed here.
  EXPECT_EQ(export_result_message(r).substr(0, 14 + target.string().size()), "Exported to " + target.string() + " (");

  // zipinfo: names in byte order, every entry deflated and dated 1980-01-01 00:00.
  const std::string listing = run("zipinfo", {target.string()});
  std::vector<std::string> names;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // Entry lines of zipinfo start with the file type, "-" for a regular file; this skips the
    // header and the totals.
    if (!line.starts_with("-")) continue;
    EXPECT_NE(line.find(" defN 80-Jan-01 00:00 "), std::string::npos) << line;
    // The name is whatever follows the last space, which works because no expected entry name
    // contains one.
    names.push_back(line.substr(line.rfind(' ') + 1));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"README.txt", "conversation.json", "evicted/call-1.txt", "meta.json",
                                             "transcript.md", "usage.csv"}))
      << listing;
  // Extra fields would carry real times or user ids into the archive, so neither may show up in
  // the verbose listing.
  const std::string verbose = run("zipinfo", {"-v", target.string()});
  EXPECT_EQ(verbose.find("extended-timestamp"), std::string::npos);
  EXPECT_EQ(verbose.find("Unix UID/GID"), std::string::npos);
  const std::string short_listing = run("unzip", {"-l", target.string()});
  EXPECT_NE(short_listing.find("1980-01-01 00:00   README.txt"), std::string::npos) << short_listing;
  int code = -1;
  EXPECT_NE(run("zip", {"-T", target.string()}, &code).find("OK"), std::string::npos);
  EXPECT_EQ(code, 0);
  const std::string check = run("/usr/bin/python3", {"-c", R"(
import csv, io, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert all(i.compress_type == zipfile.ZIP_DEFLATED and i.date_time == (1980, 1, 1, 0, 0, 0) for i in z.infolist())
c = json.loads(z.read("conversation.json"))
m = json.loads(z.read("meta.json"))
rows = list(csv.reader(io.StringIO(z.read("usage.csv").decode())))
print(c["title"], m["items"], m["conversation_id"], rows[1][0], rows[1][2], z.read("evicted/call-1.txt").decode())
)", target.string()});
  // Row 1 is the first after the CSV header. Getting "o3,mini" back as one field shows that the
  // comma was quoted.
  EXPECT_EQ(check, "Notes: the Release plan! 3 c-1 1 o3,mini full output\n");

  // Again: a numbered sibling, the first archive kept.
  const auto first = fs::file_size(target);
  // The variable is still set, so the same target is asked for while x.zip exists.
  const ExportResult again = no_dialog(home() / "c-1.json");
  EXPECT_EQ(again.path, home() / "out" / "x (1).zip");
  EXPECT_EQ(fs::file_size(target), first);
}

// x.zip is taken from the start, so "x (1).zip" is chosen; the hook then creates that file before
// the archive is put in place. The export must move on to "x (2).zip" and leave both existing
// files as they were.
TEST_F(ExportDialog, ANameTakenMeanwhileMovesTheArchiveOn) {
  const fs::path out = home() / "out";
  fs::create_directories(out);
  std::ofstream(out / "x.zip") << "mine";
  temp_home_.set_env("DRAV_TEST_EXPORT_TO", (out / "x.zip").string());
  set_export_chosen_name_hook_for_tests([](const fs::path& chosen) {
    if (chosen.filename() == "x (1).zip") std::ofstream(chosen) << "theirs";
  });
  const ExportResult r = no_dialog(saved_file());
  // The hook outlives the call, so it is cleared before the first ASSERT, which could leave the
  // test early.
  set_export_chosen_name_hook_for_tests({});
  ASSERT_EQ(r.kind, ExportResultKind::Exported) << r.detail;
  EXPECT_EQ(r.path, out / "x (2).zip");
  std::ifstream theirs(out / "x (1).zip");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");
  std::ifstream mine(out / "x.zip");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine");
}

TEST_F(ExportDialog, Failures) {
  const fs::path file = saved_file();
  std::ofstream(home() / "plain.txt") << "x";
  // A regular file stands where the parent folder should be, so the write fails even when run as
  // root.
  temp_home_.set_env("DRAV_TEST_EXPORT_TO", (home() / "plain.txt" / "x.zip").string());
  EXPECT_EQ(export_result_message(no_dialog(file)), "Couldn't write the export \u2014 tmp_write failed: not a directory");
  // A failed export must leave no temporary file behind. Just names below the home are checked,
  // not the path of the home itself.
  for (const auto& e : fs::recursive_directory_iterator(home()))
    EXPECT_EQ(e.path().filename().string().find("tmp"), std::string::npos) << e.path();

  std::ofstream(home() / "bad.json") << "{\n \"title\": 5\n}";
  const std::string bad = export_result_message(no_dialog(home() / "bad.json"));
  EXPECT_TRUE(bad.starts_with("Couldn't read this conversation to export it \u2014 ")) << bad;
  EXPECT_NE(bad.find("line 2 column"), std::string::npos) << bad;
  EXPECT_EQ(export_result_message(no_dialog(home() / "gone.json")),
            "Couldn't read this conversation to export it \u2014 entity not found");
  EXPECT_EQ(no_dialog("").kind, ExportResultKind::NotSaved);
}

TEST_F(ExportDialog, TheSaveDialogIsZenity) {
  const fs::path bin = home() / "bin";
  fs::create_directories(bin);
  fs::create_directories(home() / "Downloads");
  const fs::path args_file = home() / "zenity-args";
  auto fake = [&](const std::string& body) {
    std::ofstream(bin / "zenity") << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << args_file.string() << "'\n"
                                  << body;
    fs::permissions(bin / "zenity", fs::perms::owner_all);
  };
  const char* path = std::getenv("PATH");
  // The folder goes first so that the fake wins over an installed zenity; the old PATH stays
  // because the rest of the system's programs are still needed.
  temp_home_.set_env("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  temp_home_.unset_env("USERPROFILE");
  const fs::path file = saved_file();

  // Zenity exits with 1 when the person cancels, which must be reported as a cancel and not as an
  // error.
  fake("exit 1\n");
  const ExportResult cancelled = export_conversation(file, false, false);
  EXPECT_EQ(export_result_message(cancelled), "Export cancelled \u2014 nothing was written.");
  std::ifstream a(args_file);
  const std::string args(std::istreambuf_iterator<char>(a), {});
  // The suggested name is built from the title: "Notes: the Release plan!" becomes
  // "notes-the-release-plan", lower-case with punctuation dropped and hyphens for spaces. The
  // check stops there, as more follows the last hyphen.
  EXPECT_NE(args.find("--file-selection\n--save\n--title=Export conversation\n--filename=" +
                      (home() / "Downloads").string() + "/drav-conversation-notes-the-release-plan-"),
            std::string::npos)
      << args;
  EXPECT_EQ(args.find("overwrite"), std::string::npos);

  const fs::path chosen = home() / "Downloads" / "picked.zip";
  // On success zenity prints the chosen path and a newline; the newline must not end up in the
  // file name.
  fake("echo '" + chosen.string() + "'\n");
  const ExportResult picked = export_conversation(file, false, false);
  EXPECT_EQ(picked.kind, ExportResultKind::Exported) << picked.detail;
  EXPECT_EQ(picked.path, chosen);
  EXPECT_TRUE(fs::exists(chosen));
}

}  // namespace
}  // namespace drav
