// Skill import and install against real trees in a temporary home: archives written by
// Python's zipfile (cross-checked with unzip -l), repositories cloned by Debian's git over
// file://, digests checked against Python's hashlib.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include <fmt/format.h>

#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "library/settings_file.h"
#include "library/skill_import.h"
#include "library/skill_install.h"
#include "settings/data_dirs.h"
#include "support/failure_text.h"
#include "support/temp_home.h"

namespace drav::library::import_tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The parent folders are made first, so a test can name a deep path in one call. Binary mode keeps
// the bytes as given, which the digest and size tests count on. The stream is a temporary and
// closes at the end of its statement, so the text is on disk when the function returns.
void write_file(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be read comes back as an empty string, so a comparison with expected text
// fails as an ordinary expectation instead of ending the test program.
std::string read_file(const fs::path& p) { return core::read_whole_file(p).value_or(""); }

// The front matter carries the two fields the importer insists on. Tests that need a file of an
// exact length call size() on this text and pad up to the limit.
std::string skill_md(std::string_view name, std::string_view description = "Does a thing.") {
  return fmt::format("---\nname: {}\ndescription: {}\n---\n\nThe steps.\n", name, description);
}

// Runs a shell line; its standard output, trailing line feed removed.
std::string sh(const std::string& line) {
  std::string out;
  // If the shell cannot be started, the result is an empty string, the same as for a command that
  // prints nothing.
  if (FILE* p = ::popen(line.c_str(), "r")) {
    char buf[4096];
    // Appending by count, not as a C string, keeps NUL bytes and handles output longer than one
    // buffer. The loop ends at the first read of zero bytes.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Single quotes stop the shell from expanding anything in the path. The path itself must not
// contain a single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Python's hashlib over the files in the order given: each path and file after its length.
std::string python_digest(const fs::path& root, const std::vector<std::string>& files) {
  // The caller supplies the hashing order; nothing is sorted here. A list in another order gives
  // another digest, so each test spells out the order it expects from the importer.
  std::string args;
  for (const std::string& f : files) args += " '" + f + "'";
  // Each length is eight little-endian bytes, so "SKILL.md" goes in as 8 followed by its eight
  // letters. The lengths keep the border between name and content unambiguous. The script sits
  // inside single quotes for the shell and therefore uses only double quotes itself.
  return sh("/usr/bin/python3 -c 'import hashlib,sys,os\n"
            "h=hashlib.sha256()\n"
            "for f in sys.argv[2:]:\n"
            "  b=open(os.path.join(sys.argv[1],f),\"rb\").read(); n=f.encode()\n"
            "  h.update(len(n).to_bytes(8,\"little\")+n+len(b).to_bytes(8,\"little\")+b)\n"
            "print(h.hexdigest())' " +
            quoted(root) + args);
}

// A zip written by Python: `body` is Python that gets `z`, an open ZipFile.
void python_zip(const fs::path& zip, const std::string& body, bool deflate = false) {
  // The script is put beside the archive under the archive's own name, climb.zip.py for climb.zip,
  // so several archives can share a folder. The archive's parent folder becomes the script's
  // parent as well.
  const fs::path script = zip.parent_path() / (zip.filename().string() + ".py");
  // The body runs between opening and closing `z`. It may close `z` itself and assign a new
  // ZipFile to the same name, as the stored size test does, because the last line closes whatever
  // `z` then is.
  write_file(script, "import sys, zipfile, stat\nz = zipfile.ZipFile(sys.argv[1], 'w', " +
                         std::string(deflate ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") + ")\n" + body +
                         "\nz.close()\n");
  // A fatal assertion returns only from this helper, not from the calling test. The test is marked
  // failed but runs on, possibly without its archive.
  ASSERT_EQ(std::system(("/usr/bin/python3 " + quoted(script) + " " + quoted(zip)).c_str()), 0);
}

// Fixture for the tests that touch the disk. Temporary files and settings both live under the
// fixture's home, and the three import helpers differ only in the source they fill in, so tests
// compare results and error texts directly.
class SkillImportTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    tmp_ = home() / "tmp";
    fs::create_directories(tmp_);
    // The importer's scratch folders have to land in this folder, because TearDown counts the
    // leftovers here by their name prefix.
    temp_home_.set_env("TMPDIR", tmp_.string());
    fs::create_directories(settings::config_dir());
  }
  fs::path skills() const { return settings::config_dir() / "skills"; }
  // A missing or unparsable library.json gives a default Value, so lookups in it fail the test's
  // comparison without a separate check.
  json::Value library_json() const {
    auto v = json::parse_value(read_file(settings::config_dir() / "library.json"));
    return v ? *v : json::Value();
  }
  // Every import leaves the temporary folder as it found it.
  void TearDown() override { EXPECT_EQ(sh("/bin/ls " + quoted(tmp_) + " | /bin/grep -c '^drav-import-'"), "0"); }
  // The working folder is passed for user imports too, but it decides the destination only when
  // `project` is true; otherwise the skills go under the settings folder.
  Result<std::vector<LibraryItem>> import_folder(const fs::path& p, bool project = false) {
    SkillImportSource s;
    s.kind = SkillImportSource::Kind::Folder;
    s.path = p;
    return import_skills(s, project, home() / "work");
  }
  Result<std::vector<LibraryItem>> import_zip(const fs::path& p) {
    SkillImportSource s;
    s.kind = SkillImportSource::Kind::Zip;
    s.path = p;
    return import_skills(s, false, std::nullopt);
  }
  // Only the text is set, so the kind stays at its default. The address reaches the importer
  // untrimmed, which lets a test cover surrounding spaces.
  Result<std::vector<LibraryItem>> import_url(const std::string& text) {
    SkillImportSource s;
    s.text = text;
    return import_skills(s, false, std::nullopt);
  }
  fs::path tmp_;
};

// ---- Names, addresses and entry paths ----

TEST(SkillImport, AddressesTable) {
  // This hint is part of the expected error for addresses that are not on GitHub or name no
  // repository. The other refusals have their own wording.
  const std::string ex = "https://github.com/<owner>/<repo>";
  auto ok = [](std::string address, std::string folder, std::optional<std::string> ref = std::nullopt,
               std::string sub = "") {
    return Result<CloneSource>(CloneSource{std::move(address), std::move(folder), std::move(ref), std::move(sub)});
  };
  auto bad = [](std::string text) { return Result<CloneSource>(fail(std::move(text))); };
  // The accepted GitHub spellings all reduce to this one address: scheme, www, surrounding spaces,
  // trailing slashes and repeated .git endings make no difference.
  const std::string repo = "https://github.com/owner/repo.git";
  // In a blob address a last part of SKILL.md, in either case, is dropped and its folder kept; in
  // a tree address the same part stays as a folder. The host and scheme match by exact case. File
  // addresses are passed through unchanged, and the folder name falls back to "skill" when the
  // last part is empty or "..".
  const std::pair<std::string, Result<CloneSource>> cases[] = {
      {"https://github.com/owner/repo", ok(repo, "repo")},
      {"http://github.com/owner/repo", ok(repo, "repo")},
      {"github.com/owner/repo", ok(repo, "repo")},
      {"  https://www.github.com/owner/repo///  ", ok(repo, "repo")},
      {"www.github.com/owner/repo", ok(repo, "repo")},
      {"https://github.com/owner/repo.git", ok(repo, "repo")},
      {"https://github.com/owner/repo.git.git", ok(repo, "repo")},
      {"https://github.com/owner/repo/tree/main", ok(repo, "repo", "main")},
      {"https://github.com/owner/repo/tree/main/skills/pdf", ok(repo, "repo", "main", "skills/pdf")},
      {"https://github.com/owner/repo/blob/main/skills/pdf/skill.md", ok(repo, "repo", "main", "skills/pdf")},
      {"https://github.com/owner/repo/blob/main/SKILL.md", ok(repo, "repo", "main")},
      {"https://github.com/owner/repo/tree/main/skill.md", ok(repo, "repo", "main", "skill.md")},
      {"https://github.com/owner/repo/tree", bad("\"https://github.com/owner/repo/tree\": Drav reads a repository, or a folder of one (\u2026/tree/<ref>/<path>).")},
      {"https://github.com/owner/repo/issues/1", bad("\"https://github.com/owner/repo/issues/1\": Drav reads a repository, or a folder of one (\u2026/tree/<ref>/<path>).")},
      {"https://github.com/owner/repo/tree/-x", bad("\"https://github.com/owner/repo/tree/-x\" has a ref or a path Drav will not pass to git.")},
      {"https://github.com/owner/repo/tree/main/../x", bad("\"https://github.com/owner/repo/tree/main/../x\" has a ref or a path Drav will not pass to git.")},
      {"https://github.com/owner/repo/tree/main//x", bad("\"https://github.com/owner/repo/tree/main//x\" has a ref or a path Drav will not pass to git.")},
      {"https://github.com/own+er/repo", bad("\"https://github.com/own+er/repo\" does not name a GitHub repository Drav can clone.")},
      {"https://github.com/own er/repo", bad("\"https://github.com/own er/repo\" does not name a GitHub repository Drav can clone.")},
      {"https://github.com/-owner/repo", bad("\"https://github.com/-owner/repo\" does not name a GitHub repository Drav can clone.")},
      {"https://github.com/owner/.git", bad("\"https://github.com/owner/.git\" does not name a GitHub repository Drav can clone.")},
      {"https://github.com/owner", bad("\"https://github.com/owner\" names no repository (" + ex + ").")},
      {"https://GITHUB.COM/owner/repo", bad("\"https://GITHUB.COM/owner/repo\" is not a GitHub URL (" + ex + ").")},
      {"HTTPS://github.com/owner/repo", bad("\"HTTPS://github.com/owner/repo\" is not a GitHub URL (" + ex + ").")},
      {"https://gitlab.com/owner/repo", bad("\"https://gitlab.com/owner/repo\" is not a GitHub URL (" + ex + ").")},
      {"git@github.com:owner/repo.git", bad("\"git@github.com:owner/repo.git\" is not a GitHub URL (" + ex + ").")},
      {"https://github.com", bad("\"https://github.com\" is not a GitHub URL (" + ex + ").")},
      {"https:///", bad("\"https:///\" is not a GitHub URL (" + ex + ").")},
      {"file:///srv/git/skills.git", ok("file:///srv/git/skills.git", "skills")},
      {"file:///srv/git/skills.git.git", ok("file:///srv/git/skills.git.git", "skills")},
      {"file:///srv/git/", ok("file:///srv/git/", "skill")},
      {"file://", ok("file://", "skill")},
      {"file:///srv/..", ok("file:///srv/..", "skill")},
  };
  for (const auto& [text, want] : cases) {
    const auto got = parse_clone_source(text);
    // Both sides must agree on success before either is dereferenced. This assertion is fatal
    // because reading the value of a failed result, or the error of a good one, is not allowed.
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    if (want) EXPECT_EQ(*got, *want) << text;
    else EXPECT_EQ(got.error().message, want.error().message) << text;
  }
}

TEST(SkillImport, EntryPathsTable) {
  // A ".." is fine as long as the path stays inside: "a/../b.txt" becomes "b.txt", while
  // "a/../../evil.txt" climbs out and gives nothing. "C:x" is an ordinary file name on Linux. The
  // name with a NUL needs the explicit length 3, or the string would stop after "a".
  const std::pair<std::string, std::optional<fs::path>> cases[] = {
      {"a/b.txt", fs::path("a/b.txt")},
      {"./a//b.txt", fs::path("a/b.txt")},
      {"a/../b.txt", fs::path("b.txt")},
      {"C:x", fs::path("C:x")},
      {"dir/", fs::path("dir")},
      {"../evil.txt", std::nullopt},
      {"a/../../evil.txt", std::nullopt},
      {"/abs", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(safe_zip_entry_path(name), want) << name;
  for (const char* good : {"main", "v1.2", "a/b"}) EXPECT_TRUE(is_safe_path_segment(good)) << good;
  // Empty and dot names do not name a real child, and a leading hyphen could be taken for an
  // option on a command line. A slash is allowed, as "a/b" above shows, since branch names may
  // contain one.
  for (const char* bad : {"", ".", "..", "-x", "a\\b"}) EXPECT_FALSE(is_safe_path_segment(bad)) << bad;
}

// ---- Archives ----

TEST_F(SkillImportTest, BadArchivesAreRefusedWithTheirTextAndWriteNothingOutside) {
  // `body` is the Python that fills the archive and `message` the complete refusal expected for
  // it.
  struct Case {
    std::string file, body, message;
  };
  const fs::path dir = home() / "zips";
  fs::create_directories(dir);
  auto z = [&](const std::string& f) { return (dir / f).string(); };
  // In climb.zip a good entry comes before the bad one, so the refusal must hold for the archive
  // as a whole. In link.zip the Unix file mode sits in the upper 16 bits of external_attr, which
  // is what marks the entry as a link; its content is the link's target.
  const Case cases[] = {
      {"climb.zip", "z.writestr('ok/SKILL.md', 'x')\nz.writestr('../evil.txt', 'evil')",
       z("climb.zip") + " was refused: the entry \"../evil.txt\" would be written outside the folder it unpacks into."},
      {"abs.zip", "z.writestr('/abs', 'evil')",
       z("abs.zip") + " was refused: the entry \"/abs\" would be written outside the folder it unpacks into."},
      {"link.zip",
       "i = zipfile.ZipInfo('pdf/run.sh')\ni.create_system = 3\ni.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
       "z.writestr('pdf/SKILL.md', 'x')\nz.writestr(i, '/etc/passwd')",
       z("link.zip") + " was refused: \"pdf/run.sh\" is a link, and a skill is plain files."},
  };
  for (const Case& c : cases) {
    python_zip(dir / c.file, c.body);
    // unzip reads the same entries back.
    EXPECT_NE(sh("unzip -l " + quoted(dir / c.file)), "") << c.file;
    EXPECT_EQ(test::failure_text(import_zip(dir / c.file)), c.message) << c.file;
  }
  write_file(dir / "plain.zip", "not an archive");
  // The text in brackets is a reason from a lower layer, so only the part before it is compared,
  // here and for the missing archive.
  const auto not_zip = import_zip(dir / "plain.zip");
  ASSERT_FALSE(not_zip);
  EXPECT_TRUE(not_zip.error().message.starts_with(z("plain.zip") + " is not a .zip Drav can read (")) << not_zip.error().message;
  EXPECT_TRUE(import_zip(dir / "missing.zip").error().message.starts_with("Drav could not read " + z("missing.zip") + " ("));
  // Nothing landed beside the archives, in the home or in the library.
  EXPECT_FALSE(fs::exists(home() / "evil.txt"));
  EXPECT_FALSE(fs::exists(tmp_ / "evil.txt"));
  EXPECT_FALSE(fs::exists(dir / "evil.txt"));
  // The skills folder does not exist at the start, so its absence shows that no install step began
  // for any of these archives.
  EXPECT_FALSE(fs::exists(skills()));
  EXPECT_FALSE(fs::exists(settings::config_dir() / "library.json"));
}

TEST_F(SkillImportTest, ArchiveCountAndSizeEdges) {
  const fs::path dir = home() / "zips";
  fs::create_directories(dir);
  // The entries are empty files, and no entry is written for the folder "f" itself, so the archive
  // holds exactly 5000 entries, f/0 to f/4999. One more gives the first refused count without
  // coming near the size limits.
  python_zip(dir / "five-thousand.zip", "for i in range(5000): z.writestr('f/%d' % i, '')");
  python_zip(dir / "one-more.zip", "for i in range(5001): z.writestr('f/%d' % i, '')");
  EXPECT_EQ(sh("unzip -Z -1 " + quoted(dir / "five-thousand.zip") + " | wc -l"), "5000");
  const fs::path scratch = home() / "scratch";
  fs::create_directories(scratch);
  // The result is a folder inside the scratch folder, named after the archive without its
  // extension. Importing relies on this, since a SKILL.md at the archive's root takes that folder
  // as its own.
  EXPECT_EQ(unpack_skill_zip(dir / "five-thousand.zip", scratch), scratch / "five-thousand");
  EXPECT_TRUE(fs::exists(scratch / "five-thousand" / "f" / "4999"));
  EXPECT_EQ(test::failure_text(unpack_skill_zip(dir / "one-more.zip", scratch)),
            (dir / "one-more.zip").string() + " has more than 5000 entries.");
  // No folder was left for the refused archive, so the count is checked before anything is
  // unpacked.
  EXPECT_FALSE(fs::exists(scratch / "one-more"));

  // Unpacked bytes: exactly 50 MB passes, one more byte stops the unpacking.
  python_zip(dir / "full.zip", "z.writestr('a', b'\\0' * 26214400)\nz.writestr('b', b'\\0' * 26214400)", true);
  // The limit applies to the sum over entries: 26,214,400 + 26,214,401 = 52,428,801, one byte
  // over, although each entry alone is far below it. Deflate keeps the archives small, so the
  // separate limit on the archive's own size is not what stops them.
  python_zip(dir / "over.zip", "z.writestr('a', b'\\0' * 26214400)\nz.writestr('b', b'\\0' * 26214401)", true);
  python_zip(dir / "bomb.zip", "z.writestr('big', b'\\0' * 200000000)", true);
  EXPECT_EQ(unpack_skill_zip(dir / "full.zip", scratch), scratch / "full");
  EXPECT_EQ(fs::file_size(scratch / "full" / "b"), 26214400u);
  EXPECT_EQ(test::failure_text(unpack_skill_zip(dir / "over.zip", scratch)),
            (dir / "over.zip").string() + " unpacks to more than 50 MB.");
  EXPECT_EQ(test::failure_text(unpack_skill_zip(dir / "bomb.zip", scratch)),
            (dir / "bomb.zip").string() + " unpacks to more than 50 MB.");
  // Reading stops one byte past what is left, so the bomb never fills the disk.
  EXPECT_LE(fs::file_size(scratch / "bomb" / "big"), 52428801u);
  // These folders hold up to about 50 MB each; they go before the next archives of the same size
  // are written.
  fs::remove_all(scratch / "full");
  fs::remove_all(scratch / "bomb");

  // Stored size: exactly 52,428,800 bytes is opened, one byte more is refused unopened. A
  // stored entry's overhead does not depend on its length, so it is measured on an empty one.
  for (const auto& [file, target] : {std::pair{"stored.zip", 52428800}, std::pair{"stored-over.zip", 52428801}})
    python_zip(dir / file,
               fmt::format("z.writestr('pad', b'')\nz.close()\nimport os\nover = os.path.getsize(sys.argv[1])\n"
                           "z = zipfile.ZipFile(sys.argv[1], 'w')\nz.writestr('pad', b'x' * ({} - over))",
                           target));
  // The sizes must be exact for the next two checks to mean anything, so a wrong overhead ends the
  // test here.
  ASSERT_EQ(fs::file_size(dir / "stored.zip"), 52428800u);
  ASSERT_EQ(fs::file_size(dir / "stored-over.zip"), 52428801u);
  // The content is the target less the overhead, so in both archives the unpacked bytes stay under
  // 50 MB. Only the size of the archive file can decide, which is why the refusal below has a
  // different text from the one for unpacked bytes.
  EXPECT_EQ(unpack_skill_zip(dir / "stored.zip", scratch), scratch / "stored");
  EXPECT_EQ(test::failure_text(unpack_skill_zip(dir / "stored-over.zip", scratch)),
            (dir / "stored-over.zip").string() + " is larger than 50 MB.");
  EXPECT_FALSE(fs::exists(scratch / "stored-over"));
}

// ---- Installing ----

TEST_F(SkillImportTest, FolderOfTwoSkillsInstallsBothOffWithTheirRecords) {
  const fs::path src = home() / "incoming";
  write_file(src / "a" / "SKILL.md", skill_md("a", "First."));
  write_file(src / "b" / "SKILL.md", skill_md("b", "Second."));
  write_file(src / "b" / "scripts" / "run.sh", "echo hi\n");
  // The name is chosen for the order: capital letters come before small ones in byte order, so
  // SKILL.md is hashed before a-notes.md, and that before scripts/run.sh.
  write_file(src / "b" / "a-notes.md", "notes\n");
  // .git occurs in both its forms, as a folder here and as a plain file in z below. Since z holds
  // nothing else, the installed skill must not have a z folder at all.
  write_file(src / "b" / ".git" / "HEAD", "ref\n");
  write_file(src / "b" / ".drav-import.json", R"({"imported_from":"old"})");
  write_file(src / "b" / "z" / ".git", "gitdir: x\n");
  ::chmod((src / "b" / "scripts" / "run.sh").c_str(), 0755);
  auto got = import_folder(src);
  ASSERT_TRUE(got) << got.error().message;
  // The checks below index two items, so a wrong count has to stop the test. The items come in
  // name order.
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].name, "a");
  EXPECT_EQ((*got)[1].name, "b");
  // This reference points into `got`, which must stay untouched to the end of the test. The second
  // import goes into a variable of its own so the old digest is still there to compare.
  const LibraryItem& b = (*got)[1];
  EXPECT_EQ(b.description, "Second.");
  // The list is narrower than what is hashed: SKILL.md and a-notes.md are part of the digest below
  // but do not appear here.
  EXPECT_EQ(b.files, std::vector<std::string>{"scripts/run.sh"});
  EXPECT_EQ(b.path, skills() / "b");
  EXPECT_FALSE(b.enabled);
  EXPECT_EQ(b.source, LibrarySource::user);
  EXPECT_EQ(b.imported_from, src.string());
  // Depth first in byte order of names; .git and an old record are neither hashed nor copied.
  EXPECT_EQ(b.sha256, python_digest(src / "b", {"SKILL.md", "a-notes.md", "scripts/run.sh"}));
  EXPECT_EQ((*got)[0].sha256, python_digest(src / "a", {"SKILL.md"}));
  EXPECT_FALSE(fs::exists(skills() / "b" / ".git"));
  EXPECT_FALSE(fs::exists(skills() / "b" / "z"));
  // The execute bit set on the source has to survive the copy, or an installed script could not be
  // run directly.
  EXPECT_EQ(fs::status(skills() / "b" / "scripts" / "run.sh").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  // The record beside the skill and in library.json are the same three fields.
  const std::string record = read_file(skills() / "b" / ".drav-import.json");
  // The comparison is byte for byte: two-space indent, fixed field order and no line feed at the
  // end. Doubled braces are how fmt writes a literal brace.
  EXPECT_EQ(record, fmt::format("{{\n  \"imported_from\": \"{}\",\n  \"imported_at\": \"{}\",\n  \"sha256\": \"{}\"\n}}",
                                src.string(), *b.imported_at, *b.sha256));
  EXPECT_TRUE(std::regex_match(*b.imported_at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  const json::Value lib = library_json();
  EXPECT_EQ(lib["imported"]["skill:b"]["sha256"], *b.sha256);
  // The records are keyed by kind and name, "skill:a", so a prompt with the same name would not
  // share the entry.
  EXPECT_EQ(lib["imported"]["skill:a"]["imported_from"], src.string());
  // No staging or set-aside copy is left beside the skills.
  for (const auto& e : fs::directory_iterator(skills())) EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();

  // Turned on, then imported again: replaced, and off again until turned on.
  ASSERT_EQ(update_library_state([](LibrarySettings& s) { s.enabled.insert("skill:b"); }), std::nullopt);
  // Only a script changes and SKILL.md stays the same, so a new digest shows that the hash covers
  // the skill's other files too.
  write_file(src / "b" / "scripts" / "run.sh", "echo changed\n");
  auto again = import_folder(src);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(read_file(skills() / "b" / "scripts" / "run.sh"), "echo changed\n");
  EXPECT_NE((*again)[1].sha256, b.sha256);
  const json::Value after = library_json();
  // The test put "skill:b" into the enabled set itself, so finding it gone shows that the second
  // import removed it.
  EXPECT_EQ(std::find(after["enabled"].begin(), after["enabled"].end(), "skill:b"), after["enabled"].end());
}

// An import of three skills whose second cannot replace its earlier copy: the first stays
// installed with its record, the second keeps its earlier record, the third gets none.
TEST_F(SkillImportTest, AnImportThatFailsHalfWayLeavesNoRecordOfSkillsNotInstalled) {
  const fs::path src = home() / "incoming";
  // Skills are installed in name order, so a goes before the failing b and c would come after it.
  // The test needs one on each side of the failure.
  for (const char* name : {"a", "b", "c"}) write_file(src / name / "SKILL.md", skill_md(name));
  // b came in before, from elsewhere, and is off.
  write_file(skills() / "b" / "SKILL.md", skill_md("b", "Old."));
  // This record marks b as an earlier import. Without it b would count as the user's own skill and
  // be refused up front, and the replacing step would never be reached.
  write_file(skills() / "b" / ".drav-import.json", R"({"imported_from":"old"})");
  ASSERT_EQ(update_library_state([](LibrarySettings& s) {
              s.imported["skill:b"] = ImportRecord{"old", std::nullopt, std::nullopt};
              s.disabled.insert("skill:b");
            }),
            std::nullopt);
  // Giving up capabilities cannot be undone easily and would affect later tests, so it happens in
  // a child process. The child reports through its exit code, and the parent then looks at the
  // files and state it left on disk.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The name b's earlier copy moves to is taken by a folder this process cannot empty (without
    // root's power to write anywhere), so replacing b fails.
    const fs::path stuck = skills() / (".b.replaced-" + std::to_string(::getpid())) / "locked";
    // A folder with mode 0500 does not let its entries be removed, so "file" keeps "locked" from
    // being emptied. The file must be written before the mode is set.
    write_file(stuck / "file", "x");
    ::chmod(stuck.c_str(), 0500);
    // Version 3 of this interface uses two 32-bit words per set, hence an array of two. Process id
    // 0 means the calling thread.
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    // The current sets are read first, so the call below changes only the three chosen bits. Exit
    // codes 10 and 11 tell a failed capability call from a failed import.
    if (::syscall(SYS_capget, &head, data) != 0) ::_exit(10);
    // cap / 32 picks the word and cap % 32 the bit. CAP_FOWNER is 3, so it clears bit 3 of word 0.
    // Without these capabilities even root is held to the folder's mode.
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) data[cap / 32].effective &= ~(1u << (cap % 32));
    if (::syscall(SYS_capset, &head, data) != 0) ::_exit(11);
    // The install step is called directly, with "incoming" as the text to record. The child leaves
    // through _exit on every path, so neither the fixture's cleanup nor the test framework's exit
    // code runs twice on the shared home.
    auto got = install_imported_skill(src, "incoming", false, std::nullopt);
    ::_exit(got ? 12 : got.error().message.starts_with("Drav could not replace " + (skills() / "b").string()) ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The exit code has a meaning only after a normal exit; a child ended by a signal stops the test
  // here.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "12: the import succeeded, 13: it failed elsewhere";
  // Write permission comes back so that the locked folder can be deleted with the temporary home,
  // also when the test does not run as root.
  for (const auto& e : fs::recursive_directory_iterator(skills())) ::chmod(e.path().c_str(), 0755);

  EXPECT_TRUE(fs::exists(skills() / "a" / "SKILL.md"));
  // The full old text shows that the earlier copy is intact, neither moved away nor partly
  // overwritten.
  EXPECT_EQ(read_file(skills() / "b" / "SKILL.md"), skill_md("b", "Old."));
  EXPECT_FALSE(fs::exists(skills() / "c"));
  // The state is loaded from disk, since whatever the child held in memory ended with it.
  const LibrarySettings after = load_library_state().settings;
  ASSERT_TRUE(after.imported.contains("skill:a"));
  EXPECT_EQ(after.imported.at("skill:a").imported_from, "incoming");
  ASSERT_TRUE(after.imported.contains("skill:b"));
  EXPECT_EQ(after.imported.at("skill:b").imported_from, "old");
  // A failed replacement leaves the on or off choice as it was, along with the old record.
  EXPECT_TRUE(after.disabled.contains("skill:b"));
  EXPECT_FALSE(after.imported.contains("skill:c"));
}

TEST_F(SkillImportTest, FindsSkillsFourLevelsDownAndNotInsideAnother) {
  // "deep" is four levels below the source (1, 2, 3, deep) and is found; "deeper" is five below
  // and is not. "inner" is within the depth but lies inside a folder that already is a skill,
  // where the search stops.
  const fs::path src = home() / "tree";
  write_file(src / "1" / "2" / "3" / "deep" / "SKILL.md", skill_md("deep"));
  write_file(src / "1" / "2" / "3" / "4" / "deeper" / "SKILL.md", skill_md("deeper"));
  write_file(src / "outer" / "SKILL.md", skill_md("outer"));
  write_file(src / "outer" / "inner" / "SKILL.md", skill_md("inner"));
  std::vector<fs::path> found;
  // The search starts at depth 0 for the folder given and appends to `found`, which therefore
  // starts empty.
  find_skill_folders(src, 0, found);
  EXPECT_EQ(found, (std::vector<fs::path>{src / "1" / "2" / "3" / "deep", src / "outer"}));
  auto got = import_folder(src);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->size(), 2u);
  // The inner skill came along as a file of the outer one.
  EXPECT_TRUE(fs::exists(skills() / "outer" / "inner" / "SKILL.md"));
  EXPECT_EQ(test::failure_text(import_folder(home() / "none-here")), (home() / "none-here").string() + " is not a folder.");
  // A folder that exists but holds no skill gets a different message from a path that is not a
  // folder.
  fs::create_directories(home() / "empty" / "sub");
  EXPECT_EQ(test::failure_text(import_folder(home() / "empty")),
            "No skill was found in " + (home() / "empty").string() + " (a skill is a folder with a SKILL.md).");
}

TEST_F(SkillImportTest, EachTestRefusesTheWholeImportBeforeAnythingIsWritten) {
  const fs::path src = home() / "in";
  // `make` builds the bad tree in the folder it is given and `message` works out the expected text
  // from the same folder, because the temporary path is known only at run time.
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> make;
    std::function<std::string(const fs::path&)> message;
  };
  const Case cases[] = {
      {"name differs", [](const fs::path& d) { write_file(d / "pdf-tools" / "SKILL.md", skill_md("pdf")); },
       [](const fs::path& d) {
         return (d / "pdf-tools" / "SKILL.md").string() + ": the name \"pdf\" is not its folder's name (\"pdf-tools\").";
       }},
      {"no name", [](const fs::path& d) { write_file(d / "x" / "SKILL.md", "---\ndescription: y\n---\n"); },
       [](const fs::path& d) { return (d / "x" / "SKILL.md").string() + ": the front matter has no `name`."; }},
      {"bad name", [](const fs::path& d) { write_file(d / "X" / "SKILL.md", skill_md("X")); },
       [](const fs::path& d) {
         return (d / "X" / "SKILL.md").string() + ": \"X\" has 'X' in it; a name is lowercase letters, digits and hyphens.";
       }},
      {"no description", [](const fs::path& d) { write_file(d / "x" / "SKILL.md", "---\nname: x\n---\n"); },
       [](const fs::path& d) {
         return (d / "x" / "SKILL.md").string() +
                ": The description is empty; it is all the model sees before it loads the skill.";
       }},
      {"both named",
       [](const fs::path& d) {
         // Both folders match the name inside them, so the name check passes for each and only the
         // clash between the two can refuse the import.
         write_file(d / "p" / "x" / "SKILL.md", skill_md("x"));
         write_file(d / "q" / "x" / "SKILL.md", skill_md("x"));
       },
       [](const fs::path& d) { return "Two skills in " + d.string() + " are both named \"x\"."; }},
      {"link",
       [](const fs::path& d) {
         // The skill is complete without the link, so the link alone causes the refusal. It sits
         // in a subfolder to show that the whole tree is checked, and the message names the link
         // itself.
         write_file(d / "x" / "SKILL.md", skill_md("x"));
         fs::create_directories(d / "x" / "scripts");
         fs::create_symlink("/etc/passwd", d / "x" / "scripts" / "pw");
       },
       [](const fs::path& d) { return (d / "x" / "scripts" / "pw").string() + " is a link, and a skill is plain files."; }},
      {"SKILL.md too large", [](const fs::path& d) { write_file(d / "x" / "SKILL.md", skill_md("x") + std::string(65537 - skill_md("x").size(), 'a')); },
       [](const fs::path& d) { return (d / "x" / "SKILL.md").string() + " is larger than 64 KB."; }},
      {"501 files",
       [](const fs::path& d) {
         // SKILL.md counts as well, so 500 further files make 501. They are empty, which keeps the
         // size limit out of play.
         write_file(d / "x" / "SKILL.md", skill_md("x"));
         for (int i = 0; i < 500; ++i) write_file(d / "x" / "f" / std::to_string(i), "");
       },
       [](const fs::path& d) { return (d / "x").string() + " has more than 500 files."; }},
      {"10 MB and a byte",
       [](const fs::path& d) {
         // The limit is on the sum: SKILL.md and "big" together make 10,485,761 bytes, one more
         // than 10 × 1,048,576.
         write_file(d / "x" / "SKILL.md", skill_md("x"));
         write_file(d / "x" / "big", std::string(10485761 - skill_md("x").size(), 'b'));
       },
       [](const fs::path& d) { return (d / "x").string() + " is larger than 10 MB."; }},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own numbered folder, so the bad tree of one case cannot decide the result
    // of the next.
    const fs::path d = src / std::to_string(n++);
    c.make(d);
    EXPECT_EQ(test::failure_text(import_folder(d)), c.message(d)) << c.what;
  }
  // Checked once after the loop, this covers every case: had one of them written a skill or a
  // record, it would still be there.
  EXPECT_FALSE(fs::exists(skills()));
  EXPECT_FALSE(fs::exists(settings::config_dir() / "library.json"));
}

TEST_F(SkillImportTest, LimitsThemselvesAreAccepted) {
  const fs::path d = home() / "edge";
  // A SKILL.md of 65,536 bytes; 500 files; 10,485,760 bytes in all.
  const std::string md = skill_md("at-limits");
  // The padding fills the file to exactly 65,536 bytes. It goes after the front matter, so the
  // name and description still parse.
  write_file(d / "at-limits" / "SKILL.md", md + std::string(65536 - md.size(), 'a'));
  // 498 empty files, SKILL.md and "big" come to 500, so the count is at its limit too.
  for (int i = 0; i < 498; ++i) write_file(d / "at-limits" / "f" / std::to_string(i), "");
  // 10,485,760 - 65,536 leaves 10,420,224 bytes for "big", and the empty files add nothing. All
  // three limits are met at once in a single import.
  write_file(d / "at-limits" / "big", std::string(10485760 - 65536, 'b'));
  auto got = import_folder(d);
  ASSERT_TRUE(got) << got.error().message;
  // The record file is added by the install and is not one of the skill's files; counting it would
  // give 501.
  EXPECT_EQ(sh("find " + quoted(skills() / "at-limits") + " -type f ! -name .drav-import.json | wc -l"), "500");
}

TEST_F(SkillImportTest, TheUsersOwnSkillIsNeverReplaced) {
  // No record lies beside this skill and library.json has no entry for it, which is what makes it
  // the user's own.
  write_file(skills() / "mine" / "SKILL.md", skill_md("mine", "Made by hand."));
  // The source is the skill folder itself, not a folder of skills; import accepts either.
  const fs::path src = home() / "in" / "mine";
  write_file(src / "SKILL.md", skill_md("mine", "From elsewhere."));
  EXPECT_EQ(test::failure_text(import_folder(src)), "You already have a skill named \"mine\" (" + (skills() / "mine").string() +
                                                "); Drav will not replace your own. Rename or remove it first.");
  EXPECT_NE(read_file(skills() / "mine" / "SKILL.md").find("Made by hand."), std::string::npos);
  // A folder holding a record of its own is an earlier import, and is replaced.
  write_file(skills() / "mine" / ".drav-import.json", R"({"sha256":null})");
  ASSERT_TRUE(import_folder(src));
  EXPECT_NE(read_file(skills() / "mine" / "SKILL.md").find("From elsewhere."), std::string::npos);
}

TEST_F(SkillImportTest, ProjectScopeGoesToTheProjectsDravFolder) {
  fs::create_directories(home() / "work" / ".git");
  const fs::path src = home() / "in" / "tool";
  write_file(src / "SKILL.md", skill_md("tool"));
  auto got = import_folder(src, true);
  ASSERT_TRUE(got) << got.error().message;
  // The skill goes under the project's .drav folder, not the settings folder, and gets its record
  // file beside it in the same way.
  EXPECT_EQ(got->front().path, home() / "work" / ".drav" / "skills" / "tool");
  EXPECT_EQ(got->front().source, LibrarySource::project);
  EXPECT_TRUE(fs::exists(home() / "work" / ".drav" / "skills" / "tool" / ".drav-import.json"));
}

TEST(SkillInstall, FileToEditTable) {
  auto item = [](LibraryKind kind, LibrarySource source, std::optional<fs::path> path) {
    LibraryItem i;
    i.kind = kind;
    i.source = source;
    i.path = std::move(path);
    return i;
  };
  // A skill's path is its folder, so the file to open is the SKILL.md inside. A path that already
  // ends in .md, in any case as the next row shows, is taken as the file itself.
  EXPECT_EQ(skill_file_of(item(LibraryKind::skill, LibrarySource::user, fs::path("/s/pdf"))), fs::path("/s/pdf/SKILL.md"));
  EXPECT_EQ(skill_file_of(item(LibraryKind::skill, LibrarySource::project, fs::path("/s/old.MD"))), fs::path("/s/old.MD"));
  EXPECT_EQ(skill_file_of(item(LibraryKind::prompt, LibrarySource::user, fs::path("/p/x.md"))), fs::path("/p/x.md"));
  EXPECT_EQ(skill_file_of(item(LibraryKind::mcp, LibrarySource::user, fs::path("/c/mcp.json"))), fs::path("/c/mcp.json"));
  // Built-in and workspace skills give nothing to edit even with a path set, and the last row
  // shows the same for a user skill without a path.
  EXPECT_EQ(skill_file_of(item(LibraryKind::skill, LibrarySource::built_in, fs::path("/s/pdf"))), std::nullopt);
  EXPECT_EQ(skill_file_of(item(LibraryKind::skill, LibrarySource::workspace, fs::path("/s/pdf"))), std::nullopt);
  EXPECT_EQ(skill_file_of(item(LibraryKind::skill, LibrarySource::user, std::nullopt)), std::nullopt);
}

TEST_F(SkillImportTest, ArchiveUnpacksIntoItsStemAndTheStemMustBeTheName) {
  const fs::path dir = home() / "zips";
  fs::create_directories(dir);
  // A JSON string with its escaped line feeds is also a valid Python string, so the dumped text
  // can stand in the script as a literal.
  python_zip(dir / "tools.zip", "z.writestr('tools/pdf/SKILL.md', " + json::Value(skill_md("pdf")).dump() +
                                    ")\nz.writestr('tools/pdf/scripts/a.py', 'print(1)')", true);
  auto got = import_zip(dir / "tools.zip");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->front().imported_from, (dir / "tools.zip").string());
  EXPECT_EQ(read_file(skills() / "pdf" / "scripts" / "a.py"), "print(1)");
  // With SKILL.md at the root, the skill's folder is the one named after the archive. "pdf-v2" is
  // not "pdf", so the usual name check refuses it.
  python_zip(dir / "pdf-v2.zip", "z.writestr('SKILL.md', " + json::Value(skill_md("pdf")).dump() + ")");
  const auto bad = import_zip(dir / "pdf-v2.zip");
  ASSERT_FALSE(bad);
  // Only the end is compared because the unpacking folder's name in front of it is not known to
  // the test.
  EXPECT_TRUE(bad.error().message.ends_with("/pdf-v2/SKILL.md: the name \"pdf\" is not its folder's name (\"pdf-v2\")."))
      << bad.error().message;
}

// ---- Cloning ----

class SkillClone : public SkillImportTest {
 protected:
  // A bare repository holding `files`, on the branch main.
  fs::path make_repo(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    // The working tree stays after the clone, so a test can compare digests with the files that
    // went in.
    const fs::path work = home() / ("src-" + name);
    for (const auto& [rel, text] : files) write_file(work / rel, text);
    const fs::path bare = home() / "repos" / name;
    // Only the parent is created here; git makes the bare repository's own folder.
    fs::create_directories(bare.parent_path());
    // Name, email and first branch are given on the command line, since the temporary home need
    // not have a git configuration. Without an identity the commit could fail, and the branch name
    // must be known for /tree/main addresses.
    const std::string git = "git -c user.name=t -c user.email=t@t -c init.defaultBranch=main";
    EXPECT_EQ(std::system(("cd " + quoted(work) + " && " + git + " init -q && " + git + " add -A && " + git +
                           " commit -qm one && git clone -q --bare . " + quoted(bare))
                              .c_str()),
              0);
    return bare;
  }
};

TEST_F(SkillClone, FileAddressClonesIntoItsLastPart) {
  const fs::path bare = make_repo("skills.git", {{"pdf/SKILL.md", skill_md("pdf")}, {"csv/SKILL.md", skill_md("csv")}});
  const std::string address = "file://" + bare.string();
  auto got = import_url("  " + address + "  ");
  ASSERT_TRUE(got) << got.error().message;
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].name, "csv");
  // The recorded address has lost the spaces around the text that was passed in.
  EXPECT_EQ((*got)[0].imported_from, address);
  // The digest of the cloned skill equals that of the source tree, so going through git changed
  // nothing that is hashed.
  EXPECT_EQ((*got)[1].sha256, python_digest(home() / "src-skills.git" / "pdf", {"SKILL.md"}));
  EXPECT_EQ(parse_clone_source(address)->folder_name, "skills");
}

TEST_F(SkillClone, GithubFormReachesTheRepositoryThroughGitsOwnRewrite) {
  const fs::path bare = make_repo("kit", {{"skills/pdf/SKILL.md", skill_md("pdf")}, {"other/SKILL.md", skill_md("other")}});
  fs::create_directories(home() / "repos" / "owner");
  // The importer asks for owner/kit.git, so the repository must have that path below "repos" for
  // the rewritten address to find it.
  fs::rename(bare, home() / "repos" / "owner" / "kit.git");
  const fs::path config = home() / "gitconfig";
  write_file(config, "[url \"file://" + (home() / "repos").string() + "/\"]\n\tinsteadOf = https://github.com/\n");
  temp_home_.set_env("GIT_CONFIG_GLOBAL", config.string());
  auto got = import_url("https://github.com/owner/kit/tree/main/skills/pdf");
  ASSERT_TRUE(got) << got.error().message;
  // The repository also holds "other", so a count of one shows that only the folder named in the
  // address is searched.
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ(got->front().name, "pdf");
  EXPECT_EQ(got->front().imported_from, "https://github.com/owner/kit/tree/main/skills/pdf");
  EXPECT_EQ(test::failure_text(import_url("https://github.com/owner/kit/tree/main/skills/none")),
            "https://github.com/owner/kit.git has no folder skills/none.");
  // A branch that does not exist: git's own last line, as git says it for the same clone.
  const fs::path probe = home() / "probe";
  fs::create_directories(probe);
  // Redirecting 2>&1 before >/dev/null sends the error output into the pipe and drops the standard
  // output. The rest trims each line, skips blank ones and keeps the last, which is the line the
  // importer should quote.
  const std::string said = sh("cd " + quoted(probe) +
                              " && git clone --depth 1 --single-branch --no-tags --quiet --branch=nope -- "
                              "https://github.com/owner/kit.git " + quoted(probe / "kit") +
                              " 2>&1 >/dev/null | sed 's/^[[:space:]]*//;s/[[:space:]]*$//' | grep . | tail -n 1");
  // With an empty text the next check would accept a message that quotes nothing from git.
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(test::failure_text(import_url("https://github.com/owner/kit/tree/nope")),
            "Drav could not clone https://github.com/owner/kit.git: " + said);
}

TEST_F(SkillClone, SlowCloneIsStoppedWithItsWholeTree) {
  const fs::path bin = home() / "bin";
  // The script writes the id to a .tmp name and renames it, so the file either does not exist or
  // is complete when it is read below.
  const fs::path pid_file = home() / "grandchild.pid";
  // The fake git leaves a grandchild behind and never ends on its own.
  // Every other git command (the safety scan of settings) is the real git's.
  write_file(bin / "git", "#!/bin/sh\n[ \"$1\" = clone ] || exec /usr/bin/git \"$@\"\nsleep 600 &\necho $! > '" +
                              pid_file.string() + ".tmp' && mv '" + pid_file.string() + ".tmp' '" + pid_file.string() +
                              "'\necho cloning >&2\nwait\n");
  ::chmod((bin / "git").c_str(), 0755);
  // The folder with the fake git comes first in the path; the system folders stay so that its
  // sleep and mv are found.
  temp_home_.set_env("PATH", bin.string() + ":/usr/bin:/bin");
  const auto before = set_clone_timeout_for_tests(2s);
  const auto got = import_url("https://github.com/owner/repo");
  // The timeout is shared beyond this test, so it is put back before any assertion can leave the
  // function.
  set_clone_timeout_for_tests(before);
  EXPECT_EQ(test::failure_text(got), "Cloning https://github.com/owner/repo.git took longer than 2 s and was stopped.");
  ASSERT_TRUE(fs::exists(pid_file));
  // This is the id of the sleep started by the fake git, not of git itself. Stopping only the
  // direct child would leave it running for ten minutes.
  const pid_t grandchild = std::stoi(read_file(pid_file));
  // Gone, or at most a zombie waiting for its reaper.
  bool gone = false;
  // Up to 600 tries with 50 ms between them allow at least 30 seconds for the process to vanish;
  // the loop ends as soon as it has.
  for (int i = 0; i < 600 && !gone; ++i) {
    const std::string state = sh("/bin/ps -o stat= -p " + std::to_string(grandchild));
    gone = state.empty() || state.starts_with("Z");
    if (!gone) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(gone);
  // git that cannot start.
  temp_home_.set_env("PATH", (home() / "nothing").string());
  // The folder in the path does not exist, so no git can be found and the clone fails at its
  // start. TearDown still works under this path because it calls /bin/ls and /bin/grep by full
  // name.
  const auto none = import_url("https://github.com/owner/repo");
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().message.starts_with("Drav could not start git (")) << none.error().message;
  EXPECT_TRUE(none.error().message.ends_with("). Is git installed?")) << none.error().message;
}

}  // namespace
}  // namespace drav::library::import_tests
