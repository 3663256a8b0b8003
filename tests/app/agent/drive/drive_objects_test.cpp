/*
 * Checks the files behind the drive: how workflows, variable sets and notebooks are written and
 * read back, and how the drive folder is seeded, classified, named, dated and scanned. The first
 * fixture works on single files in a temporary home, comparing exact bytes after a write and
 * parsed values after a read; a rejected file reads as an empty object, not as an error. The
 * second works on paths, command text and the drive folder under the user data root, which the
 * starter seeding creates when it is absent.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "agent/drive/drive_objects.h"
#include "agent/drive/drive_records.h"
#include "drav/core/clock.h"
#include "settings/data_dirs.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace drav::agent {
namespace {

namespace fs = std::filesystem;
using drav::test::slurp;
using drav::test::write_file;

// ---- Object files ----

class DriveObjects : public test::TempHomeTest {
 protected:
  fs::path file(const std::string& name) const { return home() / name; }
};

TEST_F(DriveObjects, EmptyWorkflowIsFiveLinesWithoutFinalLineFeed) {
  ASSERT_TRUE(write_workflow(file("a.workflow.json"), Workflow{}));
  EXPECT_EQ(slurp(file("a.workflow.json")),
            "{\n  \"name\": \"\",\n  \"description\": \"\",\n  \"command\": \"\"\n}");
}

TEST_F(DriveObjects, EnvSetLayoutWithAndWithoutVariables) {
  ASSERT_TRUE(write_env_set(file("e.env.json"), EnvSet{"Dev", "", {}}));
  EXPECT_EQ(slurp(file("e.env.json")), "{\n  \"title\": \"Dev\",\n  \"description\": \"\",\n  \"vars\": []\n}");
  EnvSet two{"T", "d", {{"A", "1", "literal", ""}, {"B", "x\"y\\\xC3\xA9\n", "command", "note"}}};
  ASSERT_TRUE(write_env_set(file("f.env.json"), two));
  EXPECT_EQ(slurp(file("f.env.json")),
            "{\n  \"title\": \"T\",\n  \"description\": \"d\",\n  \"vars\": [\n"
            "    {\n      \"name\": \"A\",\n      \"value\": \"1\",\n      \"source\": \"literal\",\n"
            "      \"description\": \"\"\n    },\n"
            "    {\n      \"name\": \"B\",\n      \"value\": \"x\\\"y\\\\\xC3\xA9\\n\",\n      \"source\": \"command\",\n"
            "      \"description\": \"note\"\n    }\n  ]\n}");
  // An independent reader sees the same values.
  const std::string cmd = "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1],encoding=\"utf-8\"));"
                          " print(d[\"vars\"][1][\"value\"] == \"x\\\"y\\\\\\u00e9\\n\" and len(d[\"vars\"]) == 2)' " +
                          file("f.env.json").string();
  // With pclose as the deleter, the pipe is closed and the child reaped on the early returns of
  // the ASSERT lines too; unique_ptr does not call it when popen gave null.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  ASSERT_TRUE(p);
  char buf[32] = {};
  ASSERT_TRUE(fgets(buf, sizeof buf, p.get()));
  EXPECT_STREQ(buf, "True\n");
}

TEST_F(DriveObjects, ReaderTable) {
  struct Case {
    const char* text;
    Workflow want;
  };
  // A result of {} means the whole file was rejected, with no partly filled workflow. Unknown keys
  // are ignored and keys may come in another order, but a repeated, missing or non-string field
  // rejects. An array is read by position, so it needs exactly three entries. A byte order mark,
  // text after the value or a byte that is not UTF-8 also rejects; white space around the value
  // does not.
  const Case cases[] = {
      {R"({"name":"n","description":"d","command":"c"})", {"n", "d", "c"}},
      {R"({"command":"c","name":"n","description":"d","color":"red"})", {"n", "d", "c"}},
      {R"({"command":"c","name":"n","description":"d","extra":{"a":[1,null]}})", {"n", "d", "c"}},
      {R"({"name":"n","name":"m","description":"d","command":"c"})", {}},
      {R"({"name":"n","description":"d"})", {}},
      {R"({"name":null,"description":"d","command":"c"})", {}},
      {R"({"name":1,"description":"d","command":"c"})", {}},
      {R"(["n","d","c"])", {"n", "d", "c"}},
      {R"(["n","d"])", {}},
      {R"(["n","d","c","e"])", {}},
      {"\xEF\xBB\xBF{\"name\":\"n\",\"description\":\"d\",\"command\":\"c\"}", {}},
      {R"({"name":"n","description":"d","command":"c"} x)", {}},
      {" \n{\"name\":\"n\",\"description\":\"d\",\"command\":\"c\"}\n ", {"n", "d", "c"}},
      {"{\"name\":\"\xFF\",\"description\":\"d\",\"command\":\"c\"}", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    write_file(file("w.workflow.json"), c.text);
    EXPECT_EQ(read_workflow(file("w.workflow.json")), c.want) << c.text;
  }
  EXPECT_EQ(read_workflow(file("missing.workflow.json")), Workflow{});
}

TEST_F(DriveObjects, EnvSetReaderNeedsEveryFieldOfEveryVariable) {
  write_file(file("a.env.json"),
             R"({"title":"T","description":"","vars":[{"name":"A","value":"1","description":""}]})");
  // The one variable has no source, and that discards the whole set: the title comes back empty
  // too, although it was valid.
  const EnvSet missing = read_env_set(file("a.env.json"));
  EXPECT_EQ(missing.title, "");
  EXPECT_TRUE(missing.vars.empty());
  write_file(file("b.env.json"),
             R"({"title":"T","description":"","vars":[{"name":"A","value":"1","source":"Command","description":"x"}]})");
  const EnvSet kept = read_env_set(file("b.env.json"));
  ASSERT_EQ(kept.vars.size(), 1u);
  EXPECT_EQ(kept.vars[0].source, "Command");
  // A source word in another case acts as a literal.
  EXPECT_EQ(relay::resolve_env_value(kept.vars[0]), "1");
  // Saving again keeps the word as written.
  ASSERT_TRUE(write_env_set(file("c.env.json"), kept));
  EXPECT_NE(slurp(file("c.env.json")).find("\"source\": \"Command\""), std::string::npos);
}

TEST_F(DriveObjects, ExtraKeyIsDroppedOnSave) {
  write_file(file("w.workflow.json"), R"({"color":"red","name":"n","description":"d","command":"c"})");
  ASSERT_TRUE(write_workflow(file("w.workflow.json"), read_workflow(file("w.workflow.json"))));
  EXPECT_EQ(slurp(file("w.workflow.json")), "{\n  \"name\": \"n\",\n  \"description\": \"d\",\n  \"command\": \"c\"\n}");
}

TEST_F(DriveObjects, MarkdownIsReadWholeAndUtf16ReadsEmpty) {
  write_file(file("n.notebook.md"), "# a\n\nb");
  EXPECT_EQ(read_drive_text(file("n.notebook.md")), "# a\n\nb");
  // The length is given because the text contains NUL bytes; without it the string would end after
  // the #. The leading FF byte can't occur in UTF-8, and the file reads as empty.
  write_file(file("u.notebook.md"), std::string("\xFF\xFE#\0 \0", 6));
  EXPECT_EQ(read_drive_text(file("u.notebook.md")), "");
}

TEST_F(DriveObjects, UnreadableFileIsSetAsideUnderFreeCorruptNames) {
  write_file(file("w.workflow.json"), "{\"name\":\"a\",\"name\":\"b\"}");
  const auto first = set_aside_unreadable(file("w.workflow.json"));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, file("w.workflow.json.corrupt"));
  EXPECT_EQ(slurp(*first), "{\"name\":\"a\",\"name\":\"b\"}");
  EXPECT_FALSE(fs::exists(file("w.workflow.json")));
  write_file(file("w.workflow.json"), "[]");
  // The name .corrupt is still taken by the first copy, so a number is added rather than
  // overwriting it. The move leaves nothing at the original path, so the next call has nothing to
  // set aside and returns nullopt.
  EXPECT_EQ(set_aside_unreadable(file("w.workflow.json")), file("w.workflow.json.corrupt.1"));
  EXPECT_EQ(set_aside_unreadable(file("w.workflow.json")), std::nullopt);
  // No kind lists the set-aside copies.
  EXPECT_EQ(drive_kind_of_path(file("w.workflow.json.corrupt")), DriveKind::None);
}

// ---- Folder, kinds and starters ----

class DriveFolder : public test::TempHomeTest {
 protected:
  fs::path drive() const { return settings::user_data_root() / "drive"; }
};

TEST_F(DriveFolder, FirstUseSeedsTheStarters) {
  const fs::path root = ensure_drive_starters();
  EXPECT_EQ(root, drive());
  EXPECT_TRUE(fs::is_directory(root / "Personal"));
  const Workflow starter = read_workflow(root / "Personal" / "Starter workflows" / "Download youtube audio.workflow.json");
  EXPECT_EQ(starter.name, "Download youtube audio");
  EXPECT_EQ(starter.description, "Download the audio of a YouTube video as m4a");
  EXPECT_EQ(starter.command,
            "yt-dlp --extract-audio --audio-format m4a -o \"{file_name}.%(ext)s\" \"{url}\" && open -R \"{file_name}.m4a\"");
  EXPECT_EQ(starter.command.size(), 103u);
  // Placeholders are listed by first appearance: file_name comes before url and is named once
  // though it occurs twice. The %(ext)s part has no braces and is not an argument.
  EXPECT_EQ(workflow_arguments(starter.command), (std::vector<std::string>{"file_name", "url"}));
  const std::string notebook = slurp(root / "Personal" / "Getting started with Notebooks.notebook.md");
  EXPECT_EQ(notebook.size(), 298u);
  EXPECT_TRUE(notebook.starts_with("# Getting started with Notebooks\n\nNotebooks are rich text documents"));
  EXPECT_TRUE(notebook.ends_with("switch between editing and preview\n"));
}

TEST_F(DriveFolder, ExistingRootGetsNothingAndDeletedStartersStayDeleted) {
  // A root that is already present, even an empty one, holds back the starter workflow and
  // notebook, so one the user deleted does not come back.
  fs::create_directories(drive());
  ensure_drive_starters();
  // The starter prompts have their own marker; the starter workflow and notebook are not written.
  EXPECT_FALSE(fs::exists(drive() / "Personal" / "Starter workflows"));
  EXPECT_FALSE(fs::exists(drive() / "Personal" / "Getting started with Notebooks.notebook.md"));
  // A file in the root's place also counts as present.
  fs::remove_all(drive());
  write_file(drive(), "x");
  ensure_drive_starters();
  EXPECT_EQ(slurp(drive()), "x");
}

TEST_F(DriveFolder, KindsAndDisplayNames) {
  // A directory with a workflow suffix: being a directory outweighs the suffix, so its kind is
  // Folder, while the display name still loses the suffix.
  fs::create_directories(home() / "x.workflow.json");
  struct Case {
    fs::path path;
    DriveKind kind;
    const char* name;
  };
  // Suffixes match case-sensitively, and a name consisting of nothing but its suffix still has a
  // kind, with an empty display name. The files in the other rows are not created, so
  // classification goes by the name when nothing is on disk; "Starter workflows" has neither a
  // suffix nor a directory here and is None.
  const Case cases[] = {
      {home() / "x.workflow.json", DriveKind::Folder, "x"},
      {home() / "Deploy.workflow.json", DriveKind::Workflow, "Deploy"},
      {home() / "a.prompt.json", DriveKind::Prompt, "a"},
      {home() / "A.Prompt.json", DriveKind::None, "A.Prompt.json"},
      {home() / "n.notebook.md", DriveKind::Notebook, "n"},
      {home() / "Plan.Notebook.md", DriveKind::None, "Plan.Notebook.md"},
      {home() / ".env.json", DriveKind::EnvSet, ""},
      {home() / ".rules.md", DriveKind::Rules, ""},
      {home() / "notes.txt", DriveKind::None, "notes.txt"},
      {home() / "Starter workflows", DriveKind::None, "Starter workflows"},
      {fs::path("a/"), DriveKind::None, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(drive_kind_of_path(c.path)), static_cast<int>(c.kind)) << c.path;
    EXPECT_EQ(drive_display_name(c.path), c.name) << c.path;
  }
  EXPECT_EQ(static_cast<int>(drive_kind_of_path(home() / "A.Prompt.json")), 255);
  EXPECT_EQ(drive_kind_id(DriveKind::Rules), "rules");
  EXPECT_EQ(drive_kind_id(DriveKind::EnvSet), "drive_env");
  EXPECT_EQ(drive_kind_label(DriveKind::EnvSet), "env");
  // A shared item's kind id names its object kind; other ids (and a folder's empty one) none.
  const std::pair<const char*, DriveKind> ids[] = {
      {"drive_workflow", DriveKind::Workflow}, {"drive_prompt", DriveKind::Prompt},
      {"drive_notebook", DriveKind::Notebook}, {"drive_env", DriveKind::EnvSet},
      {"rules", DriveKind::Rules},             {"tab_config", DriveKind::None},
      {"", DriveKind::None},                   {"Rules", DriveKind::None},
  };
  for (const auto& [id, kind] : ids) EXPECT_EQ(static_cast<int>(drive_kind_of_id(id)), static_cast<int>(kind)) << id;
}

TEST_F(DriveFolder, NewNames) {
  EXPECT_EQ(sanitize_object_name("  a/b  "), "a-b");
  EXPECT_EQ(sanitize_object_name(" \t "), "Untitled");
  EXPECT_EQ(sanitize_object_name("a\\b:c"), "a\\b:c");
  EXPECT_EQ(safe_path_name("a:b/c?"), "a-b/c-");
  EXPECT_EQ(safe_path_name("\\:*?\"<>|\t"), "--------\t");
  EXPECT_EQ(unique_notebook_path(home()), home() / "Untitled.notebook.md");
  write_file(home() / "Untitled.notebook.md", "");
  write_file(home() / "Untitled 2.notebook.md", "");
  EXPECT_EQ(unique_notebook_path(home()), home() / "Untitled 3.notebook.md");
  fs::create_directories(home() / "New folder");
  EXPECT_EQ(free_drive_path(home(), "New folder", ""), home() / "New folder 2");
}

TEST_F(DriveFolder, EditedAgoByAge) {
  const fs::path f = home() / "a.notebook.md";
  write_file(f, "x");
  // Ages are measured from the time the file system stored, not from the moment of the call, so
  // rows right at a boundary such as 59 and 60 seconds don't depend on how fast the test runs.
  const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(f));
  struct Case {
    std::chrono::seconds age;
    const char* want;
  };
  using std::chrono::seconds;
  // Units are rounded down: 7199 s is 1 hr, and 8 days is 1 week. 31535999 s is one second short
  // of 365 days, so 364 whole days, or 52 weeks. A file time ahead of the clock counts as just
  // now.
  const Case cases[] = {
      {seconds(-30), "edited just now"},      {seconds(59), "edited just now"},
      {seconds(60), "edited 1 min ago"},      {seconds(119), "edited 1 min ago"},
      {seconds(3599), "edited 59 min ago"},   {seconds(3600), "edited 1 hr ago"},
      {seconds(7199), "edited 1 hr ago"},     {seconds(7200), "edited 2 hrs ago"},
      {seconds(86400), "edited 1 day ago"},   {seconds(172800), "edited 2 days ago"},
      {seconds(8 * 86400), "edited 1 weeks ago"}, {seconds(31535999), "edited 52 weeks ago"},
      {seconds(400 * 86400), "edited 1 year ago"},
  };
  for (const Case& c : cases) {
    core::ManualClock clock(std::chrono::steady_clock::now(),
                            std::chrono::time_point_cast<std::chrono::system_clock::duration>(written + c.age));
    EXPECT_EQ(edited_ago_text(f, clock), c.want) << c.age.count();
  }
  EXPECT_EQ(edited_ago_text(home() / "missing.md"), "");
}

TEST_F(DriveFolder, WorkflowArguments) {
  struct Case {
    const char* command;
    std::vector<std::string> want;
  };
  // A placeholder is a single pair of braces around letters, digits or underscores, with letters
  // and digits outside ASCII allowed. Doubled braces, inner spaces, a hyphen, an empty pair or a
  // missing closing brace give no argument. A repeat is listed once.
  const Case cases[] = {
      {"{{a}}", {}},
      {"{a}{a}{b_2}", {"a", "b_2"}},
      {"echo { a } {}", {}},
      {"{caf\xC3\xA9} {x-y} {\xD9\xA3}", {"caf\xC3\xA9", "\xD9\xA3"}},
      {"{open", {}},
      {"} {z}", {"z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(workflow_arguments(c.command), c.want) << c.command;
}

TEST_F(DriveFolder, CommandSpansShowPlaceholdersAsBareNames) {
  using S = CommandSpan;
  struct Case {
    const char* command;
    std::vector<CommandSpan> want;
  };
  // A repeat keeps its own span here, unlike in the argument list, because the spans stand for the
  // whole command in order. Text that merely looks like a placeholder merges into the literal span
  // around it: "echo { a } {} {x-y} " is one span.
  const Case cases[] = {
      {"", {}},
      {"ls -la", {S{"ls -la", false}}},
      {"echo {who}!", {S{"echo ", false}, S{"who", true}, S{"!", false}}},
      {"{a}{a}", {S{"a", true}, S{"a", true}}},
      {"{{a}}", {S{"{{a}}", false}}},
      {"echo { a } {} {x-y} {b_2}", {S{"echo { a } {} {x-y} ", false}, S{"b_2", true}}},
      {"cp {src} \"{open", {S{"cp ", false}, S{"src", true}, S{" \"{open", false}}},
  };
  for (const Case& c : cases) EXPECT_EQ(workflow_command_spans(c.command), c.want) << c.command;
}

TEST_F(DriveFolder, TeamMirrorTest) {
  struct Case {
    fs::path path;
    bool want;
  };
  // A match needs accounts, then a folder, then team-shared, in exactly that case. In
  // "accounts/team-shared" the folder between them is absent, so it fails.
  const Case cases[] = {
      {"/data/accounts/abc123/team-shared/drive/x.workflow.json", true},
      {"accounts/k/team-shared", true},
      {"/data/accounts/team-shared/x.md", false},
      {"/data/Accounts/k/team-shared/x.md", false},
      {"/data/accounts/k/Team-shared/x.md", false},
      {"accounts/team-shared", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_team_shared_drive_path(c.path), c.want) << c.path;
}

TEST_F(DriveFolder, ScanListsTwoFolderLevelsBelowTheRoot) {
  const fs::path root = ensure_drive_starters();
  write_file(root / "top.rules.md", "");
  // Personal is the first folder level and a the second, so mid is listed. The folder b is the
  // third, so deep and deeper are not.
  write_file(root / "Personal" / "a" / "mid.workflow.json", "");
  write_file(root / "Personal" / "a" / "b" / "deep.workflow.json", "");
  write_file(root / "Personal" / "a" / "b" / "c" / "deeper.workflow.json", "");
  write_file(root / "Personal" / "plain.txt", "");
  std::vector<std::string> got;
  for (const DriveObject& o : list_drive_objects())
    if (o.kind_label != "prompt") got.push_back(o.kind_label + ":" + o.name);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"notebook:Getting started with Notebooks", "rules:top",
                                           "workflow:Download youtube audio", "workflow:mid"}));
  // Each object carries the kind its name was classified as, for whoever opens it.
  std::map<std::string, DriveKind> kinds;
  for (const DriveObject& o : list_drive_objects()) kinds[o.name] = o.kind;
  EXPECT_EQ(kinds["top"], DriveKind::Rules);
  EXPECT_EQ(kinds["mid"], DriveKind::Workflow);
  EXPECT_EQ(kinds["Getting started with Notebooks"], DriveKind::Notebook);
}

TEST_F(DriveFolder, StarterPromptsAreSeededOncePerProcessForEveryCaller) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { ensure_drive_starters(); });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(fs::exists(drive() / ".starter-prompts-1"));
  EXPECT_FALSE(fs::is_empty(drive() / "Personal" / "Starter prompts"));
  // Gone again, they are not seeded a second time in the same process.
  fs::remove_all(drive() / "Personal" / "Starter prompts");
  // With both the folder and its marker gone, nothing on disk says the prompts were seeded. What
  // holds back the next call is state kept in the process.
  fs::remove(drive() / ".starter-prompts-1");
  ensure_drive_starters();
  EXPECT_FALSE(fs::exists(drive() / ".starter-prompts-1"));
  EXPECT_FALSE(fs::exists(drive() / "Personal" / "Starter prompts"));
}

}  // namespace
}  // namespace drav::agent
