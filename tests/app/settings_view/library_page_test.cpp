// The Library page: its row rules, the name and address checks, the review dialog's state and
// quoting, the jobs over real files (folders, .zip archives, pasted servers, templates), and
// the action controller with its review queue.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "agent/mcp/key_store.h"
#include "agent/mcp/server_list.h"
#include "app/settings_view/library_page.h"
#include "app/settings_view/settings_view.h"
#include "drav/core/clock.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/sha256.h"
#include "library/cache.h"
#include "library/records.h"
#include "library/scan.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;
namespace LA = library_action;
using Kind = LibraryItemKind;
using namespace std::chrono_literals;

// Leaves path, imported_from and mcp unset and the item on; the tests below count on that default
// and set `enabled` to false where they need an item that is off.
LibraryItem item(Kind kind, std::string name, LibrarySource source = LibrarySource::user) {
  LibraryItem i;
  i.kind = kind;
  i.name = std::move(name);
  i.source = source;
  return i;
}

// Creates the missing folders and replaces an existing file, so a test can call it again on one
// path to change what a later import or read finds.
void write_file(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be read, or is larger than 64 MiB, gives an empty string, the same as an
// empty file. Where the difference matters the tests ask fs::exists as well.
std::string read_file(const fs::path& p) {
  auto t = core::read_whole_file(p, 64u << 20);
  return t ? *t : std::string();
}

// Text that does not parse gives a default value instead of stopping the test, so a missing file
// shows up as a failed comparison at the caller.
json::Value read_json(const fs::path& p) {
  auto v = json::parse_value(read_file(p));
  return v ? *v : json::Value();
}

// The folder's name and the name in the front matter are given apart, since it is the front matter
// that names the skill. The text is fixed by the arguments, so equal arguments give an equal
// digest.
void make_skill(const fs::path& dir, std::string_view name, std::string_view description) {
  write_file(dir / "SKILL.md", fmt::format("---\nname: {}\ndescription: {}\n---\n\nDo the {} steps.\n", name,
                                           description, name));
}

// The digest of a skill that is only its SKILL.md: SHA-256 over each part after its length.
std::string one_file_digest(std::string_view text) {
  // Eight bytes, lowest first. 8, the length of "SKILL.md", becomes 08 and seven zero bytes; a
  // text of 300 bytes would get 2C 01 and six zero bytes.
  auto le64 = [](std::uint64_t n) {
    std::string b(8, '\0');
    for (char& c : b) c = static_cast<char>(n & 0xFF), n >>= 8;
    return b;
  };
  // The order is name length, name, text length, text. With the lengths in the hash, moving a byte
  // from the end of the name to the start of the text gives another digest.
  return core::sha256_hex(le64(8) + "SKILL.md" + le64(text.size()) + std::string(text));
}

// Builds a .zip with Python's zipfile; entries are (name, text).
void make_zip(const fs::path& zip, const std::vector<std::pair<std::string, std::string>>& entries) {
  // The script is written beside the archive and replaced on each call. Names and texts go in as
  // JSON strings, which Python reads as string literals for the plain text used here. writestr
  // keeps an entry's name as given, so an archive may hold a name like "../../escaped/SKILL.md"
  // that an ordinary zip tool would not make from a folder.
  const fs::path script = zip.parent_path() / "make_zip.py";
  std::ofstream s(script);
  s << "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
  for (const auto& [name, text] : entries) s << "z.writestr(" << json::Value(name).dump() << ", " << json::Value(text).dump() << ")\n";
  s << "z.close()\n";
  // Closed by hand so that the whole script is on disk before Python opens it; the destructor
  // would run only after the call.
  s.close();
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script.string() + "' '" + zip.string() + "'").c_str()), 0);
}

// Holds the Library cache still: the folders' indexes are published now and never age, so no
// background rescan swaps a list the test set up.
class HeldLibraryCache {
 public:
  // The clock goes in before the indexes, so they are stored under a time that moves only when
  // told to. Each folder starts with an empty index, and look-ups for folders not named here are
  // not held.
  explicit HeldLibraryCache(std::initializer_list<std::optional<fs::path>> folders) {
    library::set_library_clock_for_tests(&clock_);
    for (const auto& f : folders) library::store_library_cache(f, std::make_shared<const LibraryIndex>());
  }
  // Takes the clock out of the cache before the member it points to is destroyed.
  ~HeldLibraryCache() { library::set_library_clock_for_tests(nullptr); }
  // The cache has the address of clock_, so a copied or moved holder would leave it pointing at
  // the wrong object.
  HeldLibraryCache(const HeldLibraryCache&) = delete;
  HeldLibraryCache& operator=(const HeldLibraryCache&) = delete;

 private:
  core::ManualClock clock_;
};

// ---- Rows, descriptions and checks ----

TEST(LibraryPage, LastItemOfANameWinsAtItsLaterPlace) {
  const std::vector<LibraryItem> items = {
      item(Kind::skill, "verify", LibrarySource::built_in), item(Kind::skill, "alpha"), item(Kind::prompt, "verify"),
      item(Kind::skill, "beta"), item(Kind::skill, "verify", LibrarySource::user)};
  const auto skills = items_of_kind(items, Kind::skill);
  // Five items make three skill rows: the built-in "verify" at index 0 gives way to the user's at
  // index 4, and the row moves to the later place, behind "alpha" and "beta". The result points
  // into `items`, so the list has to outlive the rows.
  ASSERT_EQ(skills.size(), 3u);
  EXPECT_EQ(skills[0]->name, "alpha");
  EXPECT_EQ(skills[1]->name, "beta");
  EXPECT_EQ(skills[2], &items[4]);  // the user's, not the built-in
  // The prompt of the same name is its own row.
  ASSERT_EQ(items_of_kind(items, Kind::prompt).size(), 1u);
  EXPECT_EQ(items_of_kind(items, Kind::prompt)[0], &items[2]);
  // The written-out loop agrees on a larger mix with repeats.
  std::vector<LibraryItem> many;
  // Kind repeats every 3 and name every 70, so items 210 apart share both. Of the 300 items, the
  // last 90 repeat earlier ones: each kind has 100 items, 70 names and 30 that must be dropped.
  for (int i = 0; i < 300; ++i) many.push_back(item(static_cast<Kind>(i % 3), "n" + std::to_string(i % 70)));
  for (Kind k : {Kind::skill, Kind::prompt, Kind::mcp})
    EXPECT_EQ(items_of_kind(many, k), items_of_kind_by_scan(many, k));
}

// Title and description are trimmed and joined by a dash; a blank one counts as absent and takes
// the dash with it. A line break inside the text becomes a space, so the row stays one line.
TEST(LibraryPage, DescriptionsByKind) {
  LibraryItem prompt = item(Kind::prompt, "p");
  prompt.title = "  Weekly notes ";
  prompt.description = " Sum up the week ";
  EXPECT_EQ(library_item_description(prompt), "Weekly notes \u2014 Sum up the week");
  prompt.description = " ";
  EXPECT_EQ(library_item_description(prompt), "Weekly notes");
  prompt.title.reset();
  prompt.description = "  only this\nline  ";
  EXPECT_EQ(library_item_description(prompt), "only this line");
  LibraryItem server = item(Kind::mcp, "s");
  // The listing's fields are arguments, environment names, command and address. With both a
  // command and an address, the row shows the command; the address takes its place once the
  // command is gone, and with neither the description stands alone.
  server.mcp = library::McpListing{{"-y", "pkg"}, {}, "npx", "https://x.example/mcp"};
  server.description = "Files";
  EXPECT_EQ(library_item_description(server), "Files \u2014 npx -y pkg");
  server.mcp->command.reset();
  server.description.clear();
  EXPECT_EQ(library_item_description(server), "https://x.example/mcp");
  server.mcp->url.reset();
  server.description = "bare";
  EXPECT_EQ(library_item_description(server), "bare");
}

TEST(LibraryPage, ScopeSentences) {
  LibraryPageState page;
  EXPECT_EQ(library_scope_texts(page), "For you, in every folder (your Drav folder).");
  page.scope_project = true;
  EXPECT_EQ(library_scope_texts(page), "For this project only (.drav/ in the folder you are working in).");
  // The folder changes only the project sentence: without one it speaks of the folder you are
  // working in, with one it names /src/app.
  page.folder = fs::path("/src/app");
  EXPECT_EQ(library_scope_texts(page), "For this project only: .drav/ in /src/app.");
}

TEST(LibraryPage, EditableFileAndSharePath) {
  // One row gives both answers for an item: the file "Edit" would open and the path that could be
  // shared. Either may be absent, and an item can be editable without being shareable.
  struct Case {
    const char* what;
    LibraryItem item;
    std::optional<fs::path> edit, share;
  };
  auto with = [](LibraryItem i, std::optional<fs::path> path, bool enabled = true,
                 std::optional<std::string> imported = std::nullopt) {
    i.path = std::move(path);
    i.enabled = enabled;
    i.imported_from = std::move(imported);
    return i;
  };
  // Built-in and team items give neither path, nor does an item without one. A skill's folder
  // opens its SKILL.md, while a path ending in ".md" in any case is the file itself. For sharing,
  // a prompt has to be an .md file, and an imported item has to be on, which means it was
  // reviewed.
  const std::vector<Case> cases = {
      {"own skill folder", with(item(Kind::skill, "a"), fs::path("/c/skills/a")), fs::path("/c/skills/a/SKILL.md"),
       fs::path("/c/skills/a")},
      {"skill file in capitals", with(item(Kind::skill, "a"), fs::path("/c/skills/a.skill.MD")),
       fs::path("/c/skills/a.skill.MD"), fs::path("/c/skills/a.skill.MD")},
      {"built-in", with(item(Kind::skill, "v", LibrarySource::built_in), fs::path("/b/v")), std::nullopt, std::nullopt},
      {"team's", with(item(Kind::prompt, "t", LibrarySource::workspace), fs::path("/t/t.md")), std::nullopt, std::nullopt},
      {"prompt not .md", with(item(Kind::prompt, "p"), fs::path("/c/prompts/p.txt")), fs::path("/c/prompts/p.txt"),
       std::nullopt},
      {"project prompt", with(item(Kind::prompt, "p", LibrarySource::project), fs::path("/r/.drav/prompts/p.md")),
       fs::path("/r/.drav/prompts/p.md"), fs::path("/r/.drav/prompts/p.md")},
      {"imported and off", with(item(Kind::skill, "i"), fs::path("/c/skills/i"), false, "/tmp/x"),
       fs::path("/c/skills/i/SKILL.md"), std::nullopt},
      {"imported and on", with(item(Kind::skill, "i"), fs::path("/c/skills/i"), true, "/tmp/x"),
       fs::path("/c/skills/i/SKILL.md"), fs::path("/c/skills/i")},
      {"no path", with(item(Kind::skill, "n"), std::nullopt), std::nullopt, std::nullopt},
      {"project server off", with(item(Kind::mcp, "m", LibrarySource::project), fs::path("/r/.drav/mcp.json"), false),
       fs::path("/r/.drav/mcp.json"), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(library_editable_file(c.item), c.edit) << c.what;
    EXPECT_EQ(team_share_path(c.item), c.share) << c.what;
  }
  // Rows are picked by position: 6 is "imported and off" and 7 is "imported and on". A row added
  // above them shifts both numbers.
  EXPECT_EQ(share_blocked_reason(cases[6].item), "Review and enable \u201ci\u201d before you share it with your team.");
  EXPECT_EQ(share_blocked_reason(cases[7].item), std::nullopt);
}

TEST(LibraryPage, JobListHoldsUntilTheCachePublishesANewScan) {
  LibraryPageState page;
  page.folder = fs::path("/tmp/drav-own-items-test");
  // The folder need not exist: its index is put into the cache by hand, and the stopped clock
  // keeps the look-ups from scanning for it.
  HeldLibraryCache held{page.folder};
  auto first = std::make_shared<LibraryIndex>();
  first->items = std::make_shared<const std::vector<LibraryItem>>(std::vector{item(Kind::skill, "old")});
  library::store_library_cache(page.folder, first);
  auto own = std::make_shared<const std::vector<LibraryItem>>(std::vector{item(Kind::skill, "from-job")});
  // The first list is the one the cache held when the job answered, the second the job's own. The
  // job's list is shown while the cache still hands out that first list, compared by address.
  page.own_items = OwnItems{first->items, own};
  EXPECT_EQ(library_page_items(page), own);
  // An equal copy is not the same list: a new scan replaces the job's list at once.
  auto second = std::make_shared<LibraryIndex>();
  second->items = std::make_shared<const std::vector<LibraryItem>>(*first->items);
  library::store_library_cache(page.folder, second);
  EXPECT_EQ(library_page_items(page), second->items);
  // Asking for the page's items is what lets go of the job's list, so the call changes the page
  // and the next one goes straight to the cache.
  EXPECT_FALSE(page.own_items);
}

TEST(LibraryImport, GitHubAddressCheck) {
  const std::string a = "Use a github.com address: https://github.com/owner/repo";
  const std::string b = "Name the repository too: https://github.com/owner/repo";
  const std::string c = "A GitHub address has no spaces in it";
  const std::string d = "A folder in a repository looks like \u2026/tree/<branch>/<path>";
  // The scheme may be https, http or missing, and slashes at the end do not count. The host has to
  // be in lower case as written. White space inside the address is refused, a no-break space
  // included, while white space around it is trimmed. After the repository only "tree" or "blob"
  // may follow; "issues" gets the hint about folders.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://github.com/owner/repo", std::nullopt},
      {"  https://github.com/owner/repo///  ", std::nullopt},
      {"http://github.com/owner/repo", std::nullopt},
      {"github.com/owner/repo", std::nullopt},
      {"https://github.com/owner/repo/tree/main/skills/x", std::nullopt},
      {"https://github.com/owner/repo/blob/main/SKILL.md", std::nullopt},
      {"https://github.com/owner", b},
      {"https://github.com/owner/repo/issues", d},
      {"https://github.com/own\u00a0er/repo", c},
      {"https://github.com/owner/re\tpo", c},
      {"https://GITHUB.COM/owner/repo", a},
      {"https://gitlab.com/owner/repo", a},
      {"https://github.com", a},
      {"github.com", a},
      {"   ", a},
  };
  for (const auto& [address, want] : cases) EXPECT_EQ(check_github_address(address), want) << address;
}

// ---- The review ----

TEST(LibraryReview, CommandWordsShowAsTheShellWouldReadThem) {
  // Words of plain characters stay bare and others get single quotes. A quote inside closes the
  // quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Control characters
  // need the $'...' form, where a newline shows as \n and so cannot break the command over two
  // lines. An empty word shows as '' because it would otherwise vanish.
  const std::pair<std::string, std::string> cases[] = {
      {"npx", "npx"},
      {"/usr/bin/node", "/usr/bin/node"},
      {"a b", "'a b'"},
      {"a\nb", "$'a\\nb'"},
      {"it's", "'it'\\''s'"},
      {"", "''"},
      {"x;rm -rf ~", "'x;rm -rf ~'"},
      {"t\tab\\'\x01", "$'t\\tab\\\\\\'\\x01'"},
      {"KEY=v,w:@%+.", "KEY=v,w:@%+."},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(shell_quoted_word(word), want) << word;
  // Each word is quoted by itself and then joined, so one argument "a b" cannot be taken for the
  // two arguments a and b.
  EXPECT_EQ(review_command_line("npx", {"-y", "a b", "c\nd"}), "npx -y 'a b' $'c\\nd'");
}

TEST(LibraryReview, WindowWidthAndFileToRead) {
  // The width is held between 280 and 620: a window of 300 gets the lower bound, one of 2000 the
  // upper, and 600 falls between them at 552. For the file to read, only an ending of ".md", in
  // any case, makes the path the file; "a.mdx" is taken for a folder.
  EXPECT_EQ(library_review_width(300), 280);
  EXPECT_EQ(library_review_width(2000), 620);
  EXPECT_EQ(library_review_width(600), 552);
  EXPECT_EQ(skill_md_of("/s/a.MD"), fs::path("/s/a.MD"));
  EXPECT_EQ(skill_md_of("/s/a"), fs::path("/s/a/SKILL.md"));
  EXPECT_EQ(skill_md_of("/s/a.mdx"), fs::path("/s/a.mdx/SKILL.md"));
}

TEST(LibraryReview, LongSkillFileIsCutWithANote) {
  test::TempDir dir;
  std::string text = "\u00e9";  // two bytes, one character
  text += std::string(200'000, 'x');
  write_file(dir / "SKILL.md", text);
  auto got = read_skill_md_text(dir / "SKILL.md");
  ASSERT_TRUE(std::holds_alternative<SkillFileText>(got));
  const std::string& shown = std::get<SkillFileText>(got).text;
  const std::string note = "\n\n[1 more characters are in " + (dir / "SKILL.md").string() + " \u2014 open it to read them]";
  ASSERT_TRUE(shown.ends_with(note)) << shown.substr(shown.size() - 200);
  EXPECT_EQ(shown.size() - note.size(), 2u + 199'999u);
  // Exactly 200,000 characters are shown whole.
  write_file(dir / "SKILL.md", std::string(200'000, 'y'));
  EXPECT_EQ(std::get<SkillFileText>(read_skill_md_text(dir / "SKILL.md")).text, std::string(200'000, 'y'));
  auto missing = read_skill_md_text(dir / "nope.md");
  ASSERT_TRUE(std::holds_alternative<SkillFileFailed>(missing));
  // The system's reason follows the prefix and is not compared.
  EXPECT_TRUE(std::get<SkillFileFailed>(missing).text.starts_with("Could not read " + (dir / "nope.md").string() + ": "));
}

TEST(LibraryReview, ReviewStateByKind) {
  LibraryItem server = item(Kind::mcp, "files", LibrarySource::project);
  // Has both a command and an address, and the review shows both, unlike the one-line row, since
  // both are part of what gets enabled. Only the names of the environment variables are carried,
  // not values.
  server.mcp = library::McpListing{{"-y", "a b"}, {"API_KEY", "TOKEN"}, "npx", "https://also.example"};
  server.imported_from = "a pasted mcpServers block";
  server.sha256 = "ab12";
  LibraryReview r = open_library_review(server);
  EXPECT_EQ(r.command_line, "npx -y 'a b'");
  EXPECT_EQ(r.url, "https://also.example");
  EXPECT_EQ(r.env_names, (std::vector<std::string>{"API_KEY", "TOKEN"}));
  EXPECT_EQ(r.source_label, "Imported from a pasted mcpServers block");
  EXPECT_EQ(r.sha256, "ab12");
  EXPECT_TRUE(std::holds_alternative<SkillFileNone>(r.skill_file));

  // A prompt has no file to wait for, so Enable is allowed from the start.
  LibraryReview prompt = open_library_review(item(Kind::prompt, "p", LibrarySource::workspace));
  EXPECT_TRUE(library_review_enable_allowed(prompt));
  EXPECT_EQ(prompt.source_label, "Your team");

  LibraryReview no_path = open_library_review(item(Kind::skill, "s"));
  // Without a path there is nothing to hand to a worker, so the failure is there as soon as the
  // review opens.
  ASSERT_TRUE(std::holds_alternative<SkillFileFailed>(no_path.skill_file));
  EXPECT_EQ(std::get<SkillFileFailed>(no_path.skill_file).text, "This skill has no folder on disk to read.");

  // A skill reads its SKILL.md on a worker; Enable waits for it.
  test::TempDir dir;
  make_skill(dir / "s", "s", "d");
  LibraryItem skill = item(Kind::skill, "s");
  skill.path = dir / "s";
  LibraryReview reading = open_library_review(skill);
  ASSERT_TRUE(std::holds_alternative<SkillFileReading>(reading.skill_file));
  EXPECT_FALSE(library_review_enable_allowed(reading));
  // At most 3,000 rounds of 10 ms, or 30 seconds. The worker only sends its text; it is
  // poll_library_review(), on this thread, that puts it into the review.
  for (int i = 0; i < 3000 && std::holds_alternative<SkillFileReading>(reading.skill_file); ++i) {
    poll_library_review(reading);
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(std::holds_alternative<SkillFileText>(reading.skill_file));
  EXPECT_EQ(std::get<SkillFileText>(reading.skill_file).text, read_file(dir / "s" / "SKILL.md"));
  // Not yet: the dialog has still to draw the text where it stays (see EnableTakesPressesOnlyWhereItStays).
  EXPECT_FALSE(library_review_enable_allowed(reading));
  // A reader that went away without sending.
  auto [tx, rx] = core::unbounded_channel<std::variant<SkillFileText, SkillFileFailed>>();
  LibraryReview gone;
  gone.skill_file = SkillFileReading{std::move(rx)};
  { auto dropped = std::move(tx); }
  // The sender was destroyed in the block above, so the channel is closed and empty. Polling has
  // to turn that into a failure, or the dialog would show that it is reading for ever.
  poll_library_review(gone);
  ASSERT_TRUE(std::holds_alternative<SkillFileFailed>(gone.skill_file));
  EXPECT_EQ(std::get<SkillFileFailed>(gone.skill_file).text, "Drav could not read this skill's SKILL.md.");
}

// ---- The shared cache ----

class LibraryPageCache : public test::TempHomeTest {
 protected:
  // The cache belongs to the whole process, so lists left by an earlier test are cleared before
  // this one looks anything up.
  void SetUp() override { library::clear_library_cache_for_tests(); }
  void TearDown() override {
    // Comes first: a scan thread may still be waiting in the gate on this fixture's mutex and
    // condition variable, and it has to be let through before the scanner is taken out and the
    // members are destroyed.
    release();
    (void)library::set_library_scanner_for_tests({});
    library::set_library_clock_for_tests(nullptr);
    library::clear_library_cache_for_tests();
  }
  static bool has_item(const LibraryItemList& items, std::string_view name) {
    // Works on the list it is given, so a test can ask the same question of an old list and a new
    // one.
    return std::any_of(items->begin(), items->end(), [&](const LibraryItem& i) { return i.name == name; });
  }
  // The folder's list once it holds `name`, after at most a minute.
  static LibraryItemList wait_for_item(std::string_view name) {
    // Every look-up may itself start the rescan that brings the item, so the loop keeps asking the
    // cache instead of waiting for a signal. 6,000 rounds of 10 ms make a minute.
    for (int i = 0; i < 6000; ++i) {
      LibraryItemList items = library_for_folder(std::nullopt)->items;
      if (has_item(items, name)) return items;
      std::this_thread::sleep_for(10ms);
    }
    // Records a failure and goes on, since a function that returns a value cannot use ASSERT; the
    // caller gets the latest list, and its own checks then report too.
    ADD_FAILURE() << "no scan brought " << name;
    return library_for_folder(std::nullopt)->items;
  }
  // Scan number n of the cache's background rebuilds answers a skill named "scan<n>" once
  // `allowed_` reaches n. Any other scan (a job's synchronous one) reads the real files.
  void gate_scans() {
    // Replaces the scanner for the whole process, so it has to tell its callers apart by thread
    // name. The buffer has 16 bytes because Linux limits a thread's name to that, the closing zero
    // included.
    library::set_library_scanner_for_tests([this](const std::optional<fs::path>& folder) {
      char thread[16] = {};
      pthread_getname_np(pthread_self(), thread, sizeof thread);
      if (std::string_view(thread) != "drav-library") return library::scan_library(folder);
      std::unique_lock l(m_);
      // Scans are numbered in the order they get here, under the lock. The notice wakes
      // wait_started(); the wait then gives up the lock, so allow() can get in while the scan is
      // held.
      const int n = ++started_;
      cv_.notify_all();
      cv_.wait(l, [&] { return allowed_ >= n; });
      LibraryIndex index;
      index.items =
          std::make_shared<const std::vector<LibraryItem>>(std::vector{item(Kind::skill, "scan" + std::to_string(n))});
      return index;
    });
  }
  bool wait_started(int n) {
    std::unique_lock l(m_);
    // False after 60 seconds without scan n, so a rescan that never begins fails the test instead
    // of hanging it.
    return cv_.wait_for(l, 60s, [&] { return started_ >= n; });
  }
  // Looks up until scan n has started (which proves the one before it has ended).
  bool poll_until_started(int n) {
    // A rescan starts only from a look-up, so each round makes one. The lock is taken after the
    // look-up and released before the sleep, because a starting scan needs it to count itself.
    for (int i = 0; i < 6000; ++i) {
      (void)library_for_folder(std::nullopt);
      {
        std::lock_guard l(m_);
        if (started_ >= n) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  void allow(int n) {
    std::lock_guard l(m_);
    // Sets the limit instead of adding to it: allow(2) lets scans 1 and 2 through and holds scan
    // 3.
    allowed_ = n;
    cv_.notify_all();
  }
  // 1 << 20 is 1,048,576, far above any scan number a test reaches, so later scans pass the gate
  // too.
  void release() { allow(1 << 20); }
  // Has no effect until a test installs it with set_library_clock_for_tests(); TearDown takes it
  // out again.
  core::ManualClock clock_;
  std::mutex m_;
  std::condition_variable cv_;
  int started_ = 0;
  int allowed_ = 0;
};

TEST_F(LibraryPageCache, LookUpsRescanInTheBackgroundOnceTheIndexIsFiveSecondsOld) {
  library::set_library_clock_for_tests(&clock_);
  const fs::path skills = settings::config_dir() / "skills";
  make_skill(skills / "alpha", "alpha", "First");
  // No index yet: the look-up answers at once with an empty one and rescans.
  EXPECT_TRUE(library_for_folder(std::nullopt)->items->empty());
  const LibraryItemList first = wait_for_item("alpha");

  make_skill(skills / "beta", "beta", "Second");
  // 4,999 ms after the scan the look-up must return the very same list, compared by address,
  // though "beta" is already on disk. One more millisecond makes the index five seconds old, and
  // the next look-up starts the rescan that finds it.
  clock_.advance(4999ms);
  EXPECT_EQ(library_for_folder(std::nullopt)->items, first);
  clock_.advance(1ms);
  (void)library_for_folder(std::nullopt);
  const LibraryItemList second = wait_for_item("beta");
  EXPECT_NE(second, first);
  EXPECT_TRUE(has_item(second, "alpha"));

  // A page holding a job's list drops it once a newer scan's list is out.
  LibraryPageState page;
  // The job's list is empty here so that it cannot be confused with the cache's two items: an
  // empty page shows that the job's list is the one in use while the cache still holds `second`.
  page.own_items = OwnItems{second, std::make_shared<const std::vector<LibraryItem>>()};
  EXPECT_TRUE(library_page_items(page)->empty());
  fs::remove_all(skills / "alpha");
  clock_.advance(5s);
  // The look-up that starts the rescan may still answer with the old list, so the loop asks until
  // "alpha" is gone.
  for (int i = 0; i < 6000 && has_item(library_for_folder(std::nullopt)->items, "alpha"); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(has_item(library_page_items(page), "alpha"));
  EXPECT_TRUE(has_item(library_page_items(page), "beta"));
  EXPECT_FALSE(page.own_items);
}

// The road of the lost click: a rescan that read the files before a job wrote them ends after
// the job published its list. Its older list must not replace the job's, which the page's
// pending switch and review stand on.
TEST_F(LibraryPageCache, ARescanBegunBeforeAPublishIsDropped) {
  library::set_library_clock_for_tests(&clock_);
  gate_scans();
  (void)library_for_folder(std::nullopt);  // no index yet: scan 1 starts and waits
  ASSERT_TRUE(wait_started(1));
  auto published = std::make_shared<LibraryIndex>();
  published->items = std::make_shared<const std::vector<LibraryItem>>(std::vector{item(Kind::skill, "fresh")});
  // Published while scan 1 is held at the gate, so that scan is now older than the cache's list.
  library::store_library_cache(std::nullopt, published);
  LibraryPageState page;
  // Both lists are the published one: if the cache took scan 1's answer, the page would let go of
  // its own list, and the check on own_items below would fail.
  page.own_items = OwnItems{published->items, published->items};
  allow(1);
  clock_.advance(5s);
  // allow(1) only lets scan 1 go on; it does not say when it is done. Scan 2 starting does, and
  // since scan 2 is itself held, the list seen next can come only from the publish or from a
  // wrongly taken scan 1.
  ASSERT_TRUE(poll_until_started(2));
  EXPECT_EQ(library_for_folder(std::nullopt)->items, published->items);
  EXPECT_EQ(library_page_items(page), published->items);
  EXPECT_TRUE(page.own_items);
  // Only the overtaken scan is dropped. One begun after the publish replaces the list as usual, so
  // the cache does not get stuck.
  allow(2);
  EXPECT_TRUE(has_item(wait_for_item("scan2"), "scan2"));
}

TEST_F(LibraryPageCache, ASwitchSavedDuringARescanOutlivesTheRescan) {
  library::set_library_clock_for_tests(&clock_);
  gate_scans();
  make_skill(settings::config_dir() / "skills" / "gamma", "gamma", "G");
  (void)load_library_shared(std::nullopt);
  clock_.advance(5s);
  (void)library_for_folder(std::nullopt);
  ASSERT_TRUE(wait_started(1));
  // The page's switch job: library.json is saved while the rescan has read the files before it.
  LibraryPageState page;
  // The job runs off the "drav-library" thread, so its own reading of the Library goes to the real
  // files, past the gate that still holds scan 1.
  start_toggle_job(page, Kind::skill, "gamma", false);
  std::optional<SettingsAction> action;
  // The job's answer reaches the page only through poll_library_page(), which also clears
  // page.job; the loop gives it up to a minute.
  for (int i = 0; i < 6000 && page.job; ++i) {
    poll_library_page(page, action);
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(page.job);
  // Looks at the page's current list at each call, so the same question can be asked before and
  // after the rescan ends.
  auto shown_off = [&] {
    const LibraryItem* gamma = find_listed_item(*library_page_items(page), Kind::skill, "gamma");
    return gamma && !gamma->enabled;
  };
  EXPECT_TRUE(shown_off());
  allow(1);
  // Scan 2 starts only once scan 1 has ended; scan 1's list was not taken.
  clock_.advance(5s);
  ASSERT_TRUE(poll_until_started(2));
  EXPECT_TRUE(shown_off());
  // Scan 1 would have brought a single skill named "scan1" and lost "gamma" along with its switch.
  EXPECT_FALSE(has_item(library_for_folder(std::nullopt)->items, "scan1"));
  allow(2);
  EXPECT_TRUE(has_item(wait_for_item("scan2"), "scan2"));
}

// ---- Jobs over real files ----

class LibraryJobs : public test::TempHomeTest {
 protected:
  // DRAV_TEST_LIBRARY_PICK stands in for the answer of the file dialog, so a value from the
  // surrounding environment would choose for the test. The key store is shared by the process and
  // is reset here and again in TearDown.
  void SetUp() override {
    temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");
    temp_home_.unset_env("DRAV_TEST_LIBRARY_PICK");
    agent::mcp::reset_key_store_for_tests();
    fs::create_directories(settings::config_dir());
  }
  void TearDown() override { agent::mcp::reset_key_store_for_tests(); }
  fs::path skills() const { return settings::config_dir() / "skills"; }
  // Reads library.json anew at each call, so a test sees the state after its latest job; a value
  // kept from before does not follow.
  json::Value library() const { return read_json(settings::config_dir() / "library.json"); }
  // "alpha" is only its SKILL.md, which is what one_file_digest() can compute; "beta" has a script
  // as well, to show that the rest of a skill's folder comes along.
  fs::path two_skills() {
    const fs::path src = home() / "incoming";
    make_skill(src / "alpha", "alpha", "First one");
    make_skill(src / "beta", "beta", "Second one");
    write_file(src / "beta" / "scripts" / "run.sh", "echo hi\n");
    return src;
  }
};

TEST_F(LibraryJobs, ThisProjectWithoutAFolderIsRefusedAndWritesNothing) {
  const std::string refusal = "\u201cThis project\u201d needs a terminal open in the project \u2014 nothing was written.";
  ImportSource source;
  source.kind = ImportSource::Kind::Folder;
  source.path = two_skills();
  // The second argument asks for the project and the third gives no folder. The source itself is
  // good, so the refusal can come only from the scope, and it must come before anything is copied,
  // created or saved.
  const LibraryJobResult results[] = {
      import_skills_job(source, true, std::nullopt),
      import_mcp_servers_job(R"({"mcpServers":{"a":{"command":"x"}}})", true, std::nullopt),
      create_library_item_job(Kind::skill, "new-one", true, std::nullopt),
  };
  for (const auto& r : results) {
    EXPECT_EQ(r.message, refusal);
    EXPECT_FALSE(r.message_ok);
    EXPECT_FALSE(r.items);
    EXPECT_TRUE(r.to_review.empty());
  }
  EXPECT_FALSE(fs::exists(skills()));
  EXPECT_FALSE(fs::exists(settings::config_dir() / "mcp.json"));
  EXPECT_FALSE(fs::exists(settings::config_dir() / "library.json"));
  // The picker asks first, then refuses.
  temp_home_.set_env("DRAV_TEST_LIBRARY_PICK", source.path.string());
  // A path was chosen here, yet the answer is the same refusal and not an import into the user's
  // own folder.
  EXPECT_EQ(pick_skill_import_source(false, true, std::nullopt).message, refusal);
  EXPECT_FALSE(fs::exists(skills()));
}

TEST_F(LibraryJobs, FolderOfTwoSkillsImportsBothSwitchedOff) {
  const fs::path src = two_skills();
  // The spaces and the newline around the path are trimmed, as the newline that a dialog program
  // prints after its answer has to be.
  temp_home_.set_env("DRAV_TEST_LIBRARY_PICK", "  " + src.string() + "\n");
  const LibraryJobResult r = pick_skill_import_source(false, false, std::nullopt);
  EXPECT_EQ(r.message, "Imported 2 skills \u2014 each stays disabled until you review it.");
  EXPECT_TRUE(r.message_ok);
  EXPECT_TRUE(r.clear_inputs);
  EXPECT_EQ(r.to_review, (std::vector<LibraryItemRef>{{Kind::skill, "alpha"}, {Kind::skill, "beta"}}));
  EXPECT_EQ(read_file(skills() / "beta" / "scripts" / "run.sh"), "echo hi\n");
  const json::Value lib = library();
  for (const char* key : {"skill:alpha", "skill:beta"}) {
    // Off because imported and not yet turned on, not because turned off.
    EXPECT_EQ(std::find(lib["disabled"].begin(), lib["disabled"].end(), key), lib["disabled"].end()) << key;
    EXPECT_EQ(std::find(lib["enabled"].begin(), lib["enabled"].end(), key), lib["enabled"].end()) << key;
    EXPECT_EQ(lib["imported"][key]["imported_from"], src.string());
    // 64 hexadecimal digits are the 32 bytes of a SHA-256 digest.
    EXPECT_EQ(lib["imported"][key]["sha256"].get<std::string>().size(), 64u);
  }
  // The digest covers names and bytes, each after its length as 8 little-endian bytes.
  EXPECT_EQ(lib["imported"]["skill:alpha"]["sha256"], one_file_digest(read_file(src / "alpha" / "SKILL.md")));
  ASSERT_TRUE(r.items);
  const LibraryItem* beta = find_listed_item(*r.items, Kind::skill, "beta");
  ASSERT_NE(beta, nullptr);
  EXPECT_FALSE(beta->enabled);
  EXPECT_EQ(beta->imported_from, src.string());
  // The list of files leaves out SKILL.md, which the review shows as text, and names the others
  // relative to the skill's folder.
  EXPECT_EQ(beta->files, std::vector<std::string>{"scripts/run.sh"});
  EXPECT_EQ(beta->description, "Second one");
  // Importing again replaces the earlier import; a skill the user made is never replaced.
  write_file(src / "alpha" / "notes.md", "new\n");
  const LibraryJobResult again = pick_skill_import_source(false, false, std::nullopt);
  EXPECT_EQ(again.message, "Imported 2 skills \u2014 each stays disabled until you review it.");
  // The first import's folder was replaced: a file added to the source since then is there.
  EXPECT_EQ(read_file(skills() / "alpha" / "notes.md"), "new\n");
  make_skill(home() / "mine" / "gamma", "gamma", "Mine");
  make_skill(skills() / "gamma", "gamma", "Made here");
  temp_home_.set_env("DRAV_TEST_LIBRARY_PICK", (home() / "mine").string());
  // "gamma" was put into the skills folder by hand and has no import record, which is what marks
  // it as the user's own. The import fails with both paths named, and the user's text stays.
  EXPECT_EQ(pick_skill_import_source(false, false, std::nullopt).message,
            "Could not import from " + (home() / "mine").string() + ": You already have a skill named \"gamma\" (" +
                (skills() / "gamma").string() + "); Drav will not replace your own. Rename or remove it first.");
  EXPECT_EQ(read_file(skills() / "gamma" / "SKILL.md").find("Made here") != std::string::npos, true);
}

TEST_F(LibraryJobs, ZipImportsAlikeAndRefusesEntriesOutsideItself) {
  const fs::path zip = home() / "skills.zip";
  // Both skills lie one folder down in the archive; they are found there and installed under their
  // own names, without "pack".
  make_zip(zip, {{"pack/alpha/SKILL.md", "---\nname: alpha\ndescription: A\n---\nx\n"},
                 {"pack/beta/SKILL.md", "---\nname: beta\ndescription: B\n---\ny\n"}});
  temp_home_.set_env("DRAV_TEST_LIBRARY_PICK", zip.string());
  const LibraryJobResult r = pick_skill_import_source(true, false, std::nullopt);
  EXPECT_EQ(r.message, "Imported 2 skills \u2014 each stays disabled until you review it.");
  EXPECT_EQ(read_file(skills() / "beta" / "SKILL.md"), "---\nname: beta\ndescription: B\n---\ny\n");
  // The record names the archive the user chose, not a folder it was unpacked into.
  EXPECT_EQ(library()["imported"]["skill:beta"]["imported_from"], zip.string());

  const fs::path evil = home() / "evil.zip";
  make_zip(evil, {{"../../escaped/SKILL.md", "---\nname: escaped\n---\n"}});
  temp_home_.set_env("DRAV_TEST_LIBRARY_PICK", evil.string());
  const LibraryJobResult bad = pick_skill_import_source(true, false, std::nullopt);
  EXPECT_FALSE(bad.message_ok);
  EXPECT_EQ(bad.message, "Could not import from " + evil.string() + ": " + evil.string() +
                             " was refused: the entry \"../../escaped/SKILL.md\" would be written outside the folder "
                             "it unpacks into.");
  // The entry climbs two folders, so the first check looks two levels above the config folder; the
  // second looks where an accepted skill of that name would be.
  EXPECT_FALSE(fs::exists(settings::config_dir().parent_path().parent_path() / "escaped"));
  EXPECT_FALSE(fs::exists(skills() / "escaped"));
}

TEST_F(LibraryJobs, ArchiveMadeByTheZipToolImportsLikeItsFolder) {
  // Info-ZIP writes an entry for every folder too; those make no files and no part of a digest.
  const fs::path src = two_skills();
  const fs::path zip = home() / "by-zip.zip";
  // Run from inside the source folder so the entries start with "alpha" and "beta"; -r goes into
  // the folders and -q keeps the output quiet.
  ASSERT_EQ(std::system(("cd '" + src.string() + "' && /usr/bin/zip -qr '" + zip.string() + "' alpha beta").c_str()), 0);
  temp_home_.set_env("DRAV_TEST_LIBRARY_PICK", zip.string());
  const LibraryJobResult r = pick_skill_import_source(true, false, std::nullopt);
  EXPECT_EQ(r.message, "Imported 2 skills \u2014 each stays disabled until you review it.");
  EXPECT_EQ(r.to_review, (std::vector<LibraryItemRef>{{Kind::skill, "alpha"}, {Kind::skill, "beta"}}));
  EXPECT_EQ(read_file(skills() / "beta" / "scripts" / "run.sh"), "echo hi\n");
  // The same digest as for the plain folder: had the entry for "alpha/" itself been counted, it
  // would differ.
  EXPECT_EQ(library()["imported"]["skill:alpha"]["sha256"], one_file_digest(read_file(src / "alpha" / "SKILL.md")));
  EXPECT_EQ(library()["imported"]["skill:beta"]["imported_from"], zip.string());
}

TEST_F(LibraryJobs, NothingChosenAndNothingFound) {
  // A blank answer counts as a closed dialog. Choosing nothing is not an error, so message_ok is
  // true, and there is no list because nothing was read or changed.
  temp_home_.set_env("DRAV_TEST_LIBRARY_PICK", "   ");
  LibraryJobResult r = pick_skill_import_source(false, false, std::nullopt);
  EXPECT_EQ(r.message, "No folder chosen \u2014 nothing was imported.");
  EXPECT_TRUE(r.message_ok);
  EXPECT_FALSE(r.items);
  EXPECT_EQ(pick_skill_import_source(true, false, std::nullopt).message, "No .zip chosen \u2014 nothing was imported.");
  const fs::path empty = home() / "empty";
  fs::create_directories(empty / "sub");
  ImportSource source;
  source.kind = ImportSource::Kind::Folder;
  source.path = empty;
  r = import_skills_job(source, false, std::nullopt);
  EXPECT_EQ(r.message, "No skill (a folder with SKILL.md) was found in " + empty.string() + ".");
  EXPECT_FALSE(r.message_ok);
  // Unlike a closed dialog, an import that ran and found nothing still brings a fresh list for the
  // page.
  EXPECT_TRUE(r.items);
  ImportSource github;
  // The kind is left at its default, which takes the address from `text`. "-x" stands where the
  // branch goes and begins with a hyphen, which git could read as an option, so it is refused with
  // no network needed.
  github.text = "https://github.com/owner/repo/tree/-x";
  EXPECT_EQ(import_skills_job(github, false, std::nullopt).message,
            "Could not import from https://github.com/owner/repo/tree/-x: \"https://github.com/owner/repo/tree/-x\" has a "
            "ref or a path Drav will not pass to git.");
}

TEST_F(LibraryJobs, FileDialogIsZenityWithTheTitleAndFilter) {
  const fs::path bin = home() / "bin";
  fs::create_directories(bin);
  const fs::path src = two_skills();
  // Logs its arguments (renamed into place whole) and prints the chosen path, or exits 1.
  auto fake = [&](int status) {
    // The arguments go to a .tmp file that is then renamed, so a reader finds the whole log or
    // none. Each argument has a line of its own, which keeps a title with spaces apart from the
    // next option.
    write_file(bin / "zenity", fmt::format("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '{0}.tmp' && "
                                           "mv '{0}.tmp' '{0}'\n{1}exit {2}\n",
                                           (bin / "zenity.args").string(),
                                           status == 0 ? "echo '" + src.string() + "'\n" : "", status));
    ::chmod((bin / "zenity").c_str(), 0755);
  };
  temp_home_.set_env("PATH", bin.string() + ":/usr/bin:/bin");
  temp_home_.set_env("DISPLAY", ":99");
  temp_home_.unset_env("WAYLAND_DISPLAY");
  // An exit status of 1 is how zenity reports a closed dialog, and it gives the ordinary "nothing
  // chosen" message, not a failure to show one.
  fake(1);
  EXPECT_EQ(pick_skill_import_source(true, false, std::nullopt).message, "No .zip chosen \u2014 nothing was imported.");
  EXPECT_EQ(read_file(bin / "zenity.args"),
            "--file-selection\n--title=Import skills from a .zip\n--file-filter=Zip archive | *.zip\n");
  fake(0);
  EXPECT_EQ(pick_skill_import_source(false, false, std::nullopt).message,
            "Imported 2 skills \u2014 each stays disabled until you review it.");
  EXPECT_EQ(read_file(bin / "zenity.args"), "--file-selection\n--directory\n--title=Import a skill folder\n");
  // No zenity at all, or no display: the dialog could not be shown.
  temp_home_.set_env("PATH", (home() / "none").string());
  EXPECT_EQ(pick_skill_import_source(false, false, std::nullopt).message,
            "Drav could not show a file dialog \u2014 nothing was imported.");
  temp_home_.set_env("PATH", bin.string() + ":/usr/bin:/bin");
  temp_home_.unset_env("DISPLAY");
  EXPECT_EQ(pick_skill_import_source(false, false, std::nullopt).message,
            "Drav could not show a file dialog \u2014 nothing was imported.");
}

TEST_F(LibraryJobs, CreateFromTemplates) {
  LibraryJobResult r = create_library_item_job(Kind::skill, "my-skill", false, std::nullopt);
  EXPECT_EQ(r.message, "Created \u201cmy-skill\u201d \u2014 opening it in the editor.");
  EXPECT_EQ(r.open_path, skills() / "my-skill" / "SKILL.md");
  EXPECT_TRUE(r.clear_inputs);
  EXPECT_TRUE(read_file(skills() / "my-skill" / "SKILL.md").starts_with("---\nname: my-skill\n"));
  ASSERT_TRUE(r.items);
  EXPECT_NE(find_listed_item(*r.items, Kind::skill, "my-skill"), nullptr);
  r = create_library_item_job(Kind::prompt, "weekly", false, std::nullopt);
  EXPECT_EQ(r.open_path, settings::config_dir() / "prompts" / "weekly.md");
  EXPECT_TRUE(fs::is_regular_file(settings::config_dir() / "prompts" / "weekly.md"));
  r = create_library_item_job(Kind::mcp, "srv", false, std::nullopt);
  // Servers have no template, so this kind is refused with a hint at the way that works, and no
  // path is given to open.
  EXPECT_EQ(r.message, "Could not create \u201csrv\u201d: an MCP server is added by import");
  EXPECT_FALSE(r.open_path);
  // The name is taken now. The form keeps what was typed, because clear_inputs is false, and the
  // existing skill is not overwritten.
  r = create_library_item_job(Kind::skill, "my-skill", false, std::nullopt);
  EXPECT_FALSE(r.message_ok);
  EXPECT_FALSE(r.clear_inputs);
  EXPECT_TRUE(r.message->starts_with("Could not create \u201cmy-skill\u201d: ")) << *r.message;
  // In the project: below the repository's .drav.
  const fs::path repo = home() / "repo";
  // The .git folder marks the top of the repository. The job is given repo/src, and the prompt
  // goes to repo/.drav and not to repo/src/.drav.
  fs::create_directories(repo / ".git");
  fs::create_directories(repo / "src");
  r = create_library_item_job(Kind::prompt, "local", true, repo / "src");
  EXPECT_EQ(r.open_path, repo / ".drav" / "prompts" / "local.md");
  ASSERT_TRUE(r.items);
  const LibraryItem* local = find_listed_item(*r.items, Kind::prompt, "local");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->source, LibrarySource::project);
}

TEST_F(LibraryJobs, PastedServersAreAddedOffWithSecretsInTheKeyStore) {
  // The \n inside the raw string is a JSON escape, so the third argument holds a real line break
  // after parsing. Two of the three entries cannot be used: one has neither command nor address,
  // the other is not an object.
  const std::string block = R"({"mcpServers":{
    "files":{"command":"npx","args":["-y","a b","line\nbreak"],"env":{"API_KEY":"abc=def","EMPTY":""}},
    "broken":{"args":["x"]},
    "worse":"nope"}})";
  const LibraryJobResult r = import_mcp_servers_job(block, false, std::nullopt);
  EXPECT_EQ(r.message,
            "Added \u201cfiles\u201d \u2014 it stays disabled until you review it. Skipped 2: \"broken\" was not added "
            "\u2014 it names no `command` and no `url`. \"worse\" was not added \u2014 it names no `command` and no `url`.");
  // One server added is a success even with others skipped, and only the added one goes to review.
  EXPECT_TRUE(r.message_ok);
  EXPECT_EQ(r.to_review, (std::vector<LibraryItemRef>{{Kind::mcp, "files"}}));
  const json::Value mcp = read_json(settings::config_dir() / "mcp.json");
  // The name stays in mcp.json with an empty value, and env_from_keystore says where the real one
  // is. The search through the whole file then shows that the secret was not written elsewhere in
  // it.
  EXPECT_EQ(mcp["servers"]["files"]["env"]["API_KEY"], "");
  EXPECT_EQ(mcp["servers"]["files"]["env_from_keystore"], true);
  EXPECT_EQ(mcp["servers"]["files"]["imported"]["imported_from"], "a pasted mcpServers block");
  EXPECT_EQ(read_file(settings::config_dir() / "mcp.json").find("abc=def"), std::string::npos);
  // A value with '=' in it comes back whole, so name and value are not split again at a later '='.
  EXPECT_EQ(agent::mcp::server_secret_lookup(agent::mcp::custom_secret_scope("files"), "API_KEY"), "abc=def");
  ASSERT_TRUE(r.items);
  const LibraryItem* files = find_listed_item(*r.items, Kind::mcp, "files");
  ASSERT_NE(files, nullptr);
  EXPECT_FALSE(files->enabled);
  LibraryReview review = open_library_review(*files);
  EXPECT_EQ(review.command_line, "npx -y 'a b' $'line\\nbreak'");
  // "EMPTY" is listed although its value is empty: the reader should see every name the server is
  // given.
  EXPECT_EQ(review.env_names, (std::vector<std::string>{"API_KEY", "EMPTY"}));
  EXPECT_EQ(import_mcp_servers_job("{}", false, std::nullopt).message,
            "Could not add those servers: No servers found. Paste a block like {\"mcpServers\": {\"name\": {\"command\": "
            "\u2026}}}.");
  EXPECT_TRUE(import_mcp_servers_job("not json", false, std::nullopt)
                  .message->starts_with("Could not add those servers: That is not JSON Drav can read ("));
  // The same name again replaces the earlier entry.
  const LibraryJobResult again = import_mcp_servers_job(R"({"servers":{"files":{"command":"other"}}})", false, std::nullopt);
  // A block under "servers" is taken like one under "mcpServers".
  EXPECT_EQ(again.message, "Added \u201cfiles\u201d \u2014 it stays disabled until you review it.");
  EXPECT_EQ(read_json(settings::config_dir() / "mcp.json")["servers"]["files"]["command"], "other");
}

TEST_F(LibraryJobs, SwitchingWritesLibraryJson) {
  make_skill(skills() / "mine", "mine", "Mine");
  LibraryJobResult r = set_library_item_enabled_job(Kind::skill, "mine", false, std::nullopt);
  EXPECT_EQ(r.message, "Disabled \u201cmine\u201d.");
  // An entry is the kind, a colon and the name. Switching the skill back on removes the entry, so
  // for the user's own skill being on is the state with nothing recorded.
  EXPECT_EQ(library()["disabled"], json::Value::array({"skill:mine"}));
  ASSERT_TRUE(r.items);
  EXPECT_FALSE(find_listed_item(*r.items, Kind::skill, "mine")->enabled);
  r = set_library_item_enabled_job(Kind::skill, "mine", true, std::nullopt);
  EXPECT_EQ(r.message, "Enabled \u201cmine\u201d.");
  EXPECT_EQ(library()["disabled"], json::Value::array());
  EXPECT_TRUE(find_listed_item(*r.items, Kind::skill, "mine")->enabled);
  r = set_library_item_enabled_job(Kind::prompt, "nope", true, std::nullopt);
  EXPECT_EQ(r.message, "Could not enable \u201cnope\u201d: There is no prompt named \"nope\" in the Library.");
  EXPECT_FALSE(r.message_ok);
  // Even a switch that fails brings the list, so the page can stop showing an item that is gone.
  EXPECT_TRUE(r.items);
}

TEST_F(LibraryJobs, SwitchingUpdatesEveryCachedIndexInPlaceWithoutARescan) {
  make_skill(skills() / "mine", "mine", "Mine");
  HeldLibraryCache held{std::nullopt};
  // Another folder's indexes, made by hand: a rescan would lose the description and the warning.
  const fs::path other = home() / "other";
  library::LibraryItem mine;
  mine.name = "mine";
  mine.description = "hand-made";
  mine.kind = library::LibraryKind::skill;
  library::LibraryIndex hand;
  // Neither the description nor the warning exists on disk, so both survive only if the cached
  // index is changed in place.
  hand.trust = {library::ItemTrust{"skill:mine", std::nullopt, false}};
  hand.warnings = {"kept warning"};
  hand.items = std::make_shared<const std::vector<library::LibraryItem>>(std::vector{mine});
  library::store_library_cache(other, std::make_shared<const library::LibraryIndex>(hand));
  // The switch is made with no folder, yet the index cached for `other` must follow, since
  // library.json holds one state per item for all folders.
  ASSERT_EQ(set_library_item_enabled(Kind::skill, "mine", false, std::nullopt), std::nullopt);
  auto cached = library::cached_library_for(other);
  ASSERT_TRUE(cached);
  ASSERT_EQ(cached->items->size(), 1u);
  EXPECT_FALSE(cached->items->front().enabled);
  EXPECT_EQ(cached->items->front().description, "hand-made");
  EXPECT_EQ(cached->warnings, std::vector<std::string>{"kept warning"});
  EXPECT_EQ(cached->trust, hand.trust);
  // The page reads the same cache: one switch, seen everywhere.
  EXPECT_EQ(library_for_folder(other), cached);

  // The name is matched without regard to case: "MINE" switches the item called "mine".
  ASSERT_EQ(set_library_item_enabled(Kind::skill, "MINE", true, std::nullopt), std::nullopt);
  EXPECT_TRUE(library::cached_library_for(other)->items->front().enabled);
  EXPECT_TRUE(library_for_folder(other)->items->front().enabled);

  // A save that fails changes neither the file nor the cached indexes.
  const fs::path file = settings::config_dir() / "library.json";
  fs::remove(file);
  // A folder that is not empty now stands at the file's name, so the save cannot put a file there.
  // The item has to stay on in the cache, or the page would show a state that is not stored.
  fs::create_directories(file / "in-the-way");
  EXPECT_NE(set_library_item_enabled(Kind::skill, "mine", false, std::nullopt), std::nullopt);
  EXPECT_TRUE(library::cached_library_for(other)->items->front().enabled);
  EXPECT_TRUE(library_for_folder(other)->items->front().enabled);
}

// ---- The action controller ----

class LibraryActions : public LibraryJobs {
 protected:
  // The lists a test owns stand only while no rescan replaces the cache they were read from.
  void SetUp() override {
    // The base comes first because it sets up the home and environment; TearDown goes the other
    // way round, so the clock is out of the cache before the rest is undone.
    LibraryJobs::SetUp();
    held_.emplace(std::initializer_list<std::optional<fs::path>>{std::nullopt});
  }
  void TearDown() override {
    held_.reset();
    LibraryJobs::TearDown();
  }
  // Optional so that it begins in SetUp and ends in TearDown, not with the fixture's own
  // construction and destruction.
  std::optional<HeldLibraryCache> held_;
  // A job that answers only when the test sends.
  core::Sender<LibraryJobResult> held_job(LibraryPageState& page, std::string label) {
    // The caller owns the sending end and with it the job's fate: while it is kept the job counts
    // as running, a send ends it with an answer, and dropping it ends it without one.
    auto [tx, rx] = core::unbounded_channel<LibraryJobResult>();
    page.job = LibraryJob{std::move(rx), std::move(label)};
    return std::move(tx);
  }
  void settle(LibraryPageState& page, std::optional<SettingsAction>& slot) {
    // Gives a real worker up to a minute. An ASSERT in a helper leaves only the helper, so a test
    // that goes on after this meets the failure already recorded.
    for (int i = 0; i < 6000 && page.job; ++i) {
      poll_library_page(page, slot);
      if (page.job) std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(page.job) << "the job never answered";
  }
  void own(LibraryPageState& page, std::vector<LibraryItem> items) {
    // A new empty index is published first and the page's list is tied to it, so
    // library_page_items() gives exactly `items` until something else is published for the folder.
    library::store_library_cache(page.folder, std::make_shared<const LibraryIndex>());
    page.own_items = OwnItems{library_for_folder(page.folder)->items,
                              std::make_shared<const std::vector<LibraryItem>>(std::move(items))};
  }
};

TEST_F(LibraryActions, ActionsWhileTheReadRunsGetTheBusyMessage) {
  LibraryPageState page;
  // `tx` has to stay in scope: once it is destroyed, the next poll would end the job and the page
  // would not be busy any more.
  auto tx = held_job(page, "Reading your Library");
  own(page, {item(Kind::skill, "mine")});
  std::optional<SettingsAction> slot;
  // The message is made from the running job's label in lower case. The refused action must leave
  // no pending toggle behind, or the switch would show a state that no job is bringing about.
  carry_out_library_action(page, LA::Toggle{Kind::skill, false, "mine"}, slot);
  EXPECT_EQ(page.message, "Wait a moment \u2014 reading your library is still in progress.");
  EXPECT_FALSE(page.message_ok);
  EXPECT_FALSE(page.pending_toggle);
  EXPECT_EQ(page.job->label, "Reading your Library");
  page.message.reset();
  carry_out_library_action(page, LA::ImportFolder{}, slot);
  EXPECT_TRUE(page.message);
  // Small actions still work.
  carry_out_library_action(page, LA::OpenNewForm{Kind::prompt}, slot);
  EXPECT_EQ(page.new_form_kind, Kind::prompt);
}

TEST_F(LibraryActions, WorkerThatDiesLeavesTheStoredState) {
  LibraryPageState page;
  own(page, {item(Kind::skill, "mine")});
  {
    // Nothing is sent, and `tx` is destroyed at the end of this block, as when a worker ends
    // early.
    auto tx = held_job(page, "Disabling \u201cmine\u201d");
    page.pending_toggle = PendingToggle{Kind::skill, "mine", false};
  }
  std::optional<SettingsAction> slot;
  poll_library_page(page, slot);
  EXPECT_FALSE(page.job);
  // Without this the switch would go on showing the requested state, though nothing was saved.
  EXPECT_FALSE(page.pending_toggle);
  EXPECT_EQ(page.message, "That Library job stopped without an answer \u2014 try again.");
  EXPECT_FALSE(page.message_ok);
}

TEST_F(LibraryActions, ResultIsAppliedAndTheQueueSkipsItemsAlreadyOn) {
  LibraryPageState page;
  // The form and both inputs are filled so that clear_inputs has something to clear.
  page.new_form_kind = Kind::skill;
  page.new_name = "half";
  page.import_field = ImportField::paste;
  page.mcp_block = "{}";
  auto tx = held_job(page, "Importing a folder");
  LibraryJobResult r;
  r.message = "Imported 3 skills \u2014 each stays disabled until you review it.";
  r.message_ok = true;
  r.clear_inputs = true;
  auto imported = [](std::string name, bool on) {
    LibraryItem i = item(Kind::skill, std::move(name));
    i.imported_from = "/tmp/x";
    i.enabled = on;
    return i;
  };
  r.items = std::vector{imported("a", false), imported("b", true), imported("c", false)};
  // Four items are queued, but only "a" and "c" need a review: "b" is on already, and "gone" is
  // not in the result's list.
  r.to_review = {{Kind::skill, "a"}, {Kind::skill, "b"}, {Kind::skill, "gone"}, {Kind::skill, "c"}};
  ASSERT_TRUE(tx.try_send(std::move(r)));
  std::optional<SettingsAction> slot;
  poll_library_page(page, slot);
  EXPECT_EQ(page.message, "Imported 3 skills \u2014 each stays disabled until you review it.");
  EXPECT_FALSE(page.new_form_kind);
  EXPECT_EQ(page.new_name, "");
  EXPECT_EQ(page.mcp_block, "");
  EXPECT_EQ(page.import_field, ImportField::none);
  ASSERT_TRUE(page.review);
  EXPECT_EQ(page.review->name, "a");
  // Closing one review does not open the next by itself; the poll that follows takes it from the
  // queue, so the message about "a" is set in between.
  carry_out_library_action(page, LA::ReviewKeepOff{}, slot);
  EXPECT_FALSE(page.review);
  EXPECT_EQ(page.message, "\u201ca\u201d stays disabled \u2014 switch it on to review it again.");
  EXPECT_TRUE(page.message_ok);
  poll_library_page(page, slot);
  ASSERT_TRUE(page.review);
  EXPECT_EQ(page.review->name, "c");  // b is on, "gone" is not there
  EXPECT_TRUE(page.review_queue.empty());
  // Reviews stay within the page, so nothing is asked of the window around it.
  EXPECT_FALSE(slot);
}

TEST_F(LibraryActions, SwitchingOnAnItemThatNeedsReviewOpensTheReview) {
  LibraryPageState page;
  LibraryItem off = item(Kind::prompt, "imp");
  off.imported_from = "/tmp/p";
  off.enabled = false;
  LibraryItem on = off;
  on.name = "imp-on";
  on.enabled = true;
  own(page, {off, on});
  std::optional<SettingsAction> slot;
  page.message = "old";
  // The fields are kind, wanted state and name. For an imported item that is off this opens the
  // review in place of a job, and the old message goes because it is not about this item.
  carry_out_library_action(page, LA::Toggle{Kind::prompt, true, "imp"}, slot);
  ASSERT_TRUE(page.review);
  EXPECT_FALSE(page.message);
  EXPECT_FALSE(page.job);
  page.review.reset();
  // Switching off never asks.
  carry_out_library_action(page, LA::Toggle{Kind::prompt, false, "imp-on"}, slot);
  EXPECT_FALSE(page.review);
  ASSERT_TRUE(page.job);
  EXPECT_EQ(page.job->label, "Disabling \u201cimp-on\u201d");
  ASSERT_TRUE(page.pending_toggle);
  EXPECT_FALSE(page.pending_toggle->on);
  // The real toggle job republishes the Library when it ends; the owned list goes back after it.
  settle(page, slot);
  EXPECT_FALSE(page.pending_toggle);
  // The toggle job's list comes from the real files, which hold neither prompt, so the hand-made
  // list has to be put back before the next actions.
  own(page, {off, on});
  carry_out_library_action(page, LA::Toggle{Kind::prompt, true, "vanished"}, slot);
  EXPECT_EQ(page.message, "\u201cvanished\u201d is no longer in your Library.");
  carry_out_library_action(page, LA::Share{Kind::prompt, "imp"}, slot);
  EXPECT_EQ(page.message, "Review and enable \u201cimp\u201d before you share it with your team.");
  EXPECT_FALSE(page.job);
  // An item that is not listed gets a different message from one that only waits for its review.
  carry_out_library_action(page, LA::Share{Kind::prompt, "vanished"}, slot);
  EXPECT_EQ(page.message, "\u201cvanished\u201d cannot be shared from here.");
  carry_out_library_action(page, LA::Run{"imp-on"}, slot);
  // Running a prompt is left to the application: the page fills the slot with the name and starts
  // no job.
  ASSERT_TRUE(slot && slot->get<settings_action::RunLibraryPrompt>());
  EXPECT_EQ(slot->get<settings_action::RunLibraryPrompt>()->name, "imp-on");
}

TEST_F(LibraryActions, ChecksComeBeforeAnyJob) {
  LibraryPageState page;
  std::optional<SettingsAction> slot;
  // The address is trimmed before it is checked, so the message is about the missing repository
  // and not about spaces.
  page.github_address = "  https://github.com/owner  ";
  carry_out_library_action(page, LA::ImportGitHub{}, slot);
  EXPECT_EQ(page.message, "Name the repository too: https://github.com/owner/repo");
  EXPECT_FALSE(page.job);
  page.mcp_block = " \n\t ";
  carry_out_library_action(page, LA::AddMcpServers{}, slot);
  EXPECT_EQ(page.message, "Paste an mcpServers block first.");
  EXPECT_FALSE(page.job);
  page.new_name = " Bad ";
  carry_out_library_action(page, LA::Create{}, slot);
  // The name is trimmed first and the message quotes the first character that is not allowed, here
  // the capital B.
  EXPECT_EQ(page.message, "\"Bad\" has 'B' in it; a name is lowercase letters, digits and hyphens.");
  EXPECT_FALSE(page.job);
  // A trimmed valid name goes to the job, which opens the new file.
  page.new_name = "  fresh  ";
  page.new_form_kind = Kind::skill;
  carry_out_library_action(page, LA::Create{}, slot);
  ASSERT_TRUE(page.job);
  EXPECT_EQ(page.job->label, "Creating \u201cfresh\u201d");
  settle(page, slot);
  // The result's open_path comes out as an action for the application, and clear_inputs closes the
  // form in the same step.
  ASSERT_TRUE(slot && slot->get<settings_action::EditLibraryFile>());
  EXPECT_EQ(slot->get<settings_action::EditLibraryFile>()->path, skills() / "fresh" / "SKILL.md");
  EXPECT_FALSE(page.new_form_kind);
}

TEST_F(LibraryActions, FolderImportThenTwoReviewsInTurn) {
  LibraryPageState page;
  // The pick is set in the environment, so the real import job runs on its worker without showing
  // a dialog.
  temp_home_.set_env("DRAV_TEST_LIBRARY_PICK", two_skills().string());
  std::optional<SettingsAction> slot;
  carry_out_library_action(page, LA::ImportFolder{}, slot);
  ASSERT_TRUE(page.job);
  EXPECT_EQ(page.job->label, "Importing a folder");
  settle(page, slot);
  EXPECT_EQ(page.message, "Imported 2 skills \u2014 each stays disabled until you review it.");
  ASSERT_TRUE(page.review);
  EXPECT_EQ(page.review->name, "alpha");
  EXPECT_EQ(page.review->source_label, "Imported from " + (home() / "incoming").string());
  carry_out_library_action(page, LA::ReviewKeepOff{}, slot);
  EXPECT_EQ(page.message, "\u201calpha\u201d stays disabled \u2014 switch it on to review it again.");
  poll_library_page(page, slot);
  ASSERT_TRUE(page.review);
  EXPECT_EQ(page.review->name, "beta");
  // The review lists scripts by their names within the scripts folder, so "scripts/run.sh" appears
  // as "run.sh".
  EXPECT_EQ(page.review->scripts, std::vector<std::string>{"run.sh"});
  // Enabling from the review goes straight to the toggle job; a plain Toggle for this item would
  // open the review again.
  carry_out_library_action(page, LA::ReviewSwitchOn{}, slot);
  EXPECT_FALSE(page.review);
  ASSERT_TRUE(page.job);
  EXPECT_EQ(page.job->label, "Enabling \u201cbeta\u201d");
  ASSERT_TRUE(page.pending_toggle);
  EXPECT_TRUE(page.pending_toggle->on);
  settle(page, slot);
  EXPECT_EQ(page.message, "Enabled \u201cbeta\u201d.");
  EXPECT_FALSE(page.pending_toggle);
  const LibraryItemList list = library_page_items(page);
  EXPECT_TRUE(find_listed_item(*list, Kind::skill, "beta")->enabled);
  EXPECT_FALSE(find_listed_item(*list, Kind::skill, "alpha")->enabled);
  const json::Value lib = library();
  // An imported item counts as off until it is named in the "enabled" list, so switching it on has
  // to add an entry there, unlike the user's own skill, where removing the "disabled" entry is
  // enough.
  EXPECT_NE(std::find(lib["enabled"].begin(), lib["enabled"].end(), "skill:beta"), lib["enabled"].end());
}

}  // namespace
}  // namespace drav::app

#include <imgui.h>

#include "app/settings_view/library_review.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/widgets.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

// Draws the page, or parts of it, in a harness with no real window input. held_ keeps the cache
// for the case without a folder empty and still, so the items on the page are those the test gives
// it.
class LibraryPageFrames : public test::TempHomeTest {
 protected:
  // The kit's shapes of the last of `frames` frames of the page.
  ui::RecordingPainter draw(SettingsView& v, int frames = 30) {
    // Each frame has a painter of its own and replaces `last`, so shapes of earlier frames do not
    // add to the counts the tests make.
    ui::RecordingPainter last;
    h_.run(frames, [&] {
      ui::RecordingPainter rec;
      SettingsPainterOverride o(&rec);
      std::optional<SettingsAction> action;
      library_page(v, action);
      last = std::move(rec);
    });
    return last;
  }
  static std::vector<std::string> texts(const ui::RecordingPainter& p) {
    std::vector<std::string> out;
    for (const auto& t : p.all<ui::TextShape>()) out.push_back(t.text);
    return out;
  }
  static bool has(const std::vector<std::string>& v, std::string_view s) {
    // Looks for a whole text, not a part of one, so "Edit" is not found inside a longer label.
    return std::find(v.begin(), v.end(), s) != v.end();
  }
  test::UiHarness h_{test::HarnessOptions{1280, 900, 1.0f / 60.0f, false}};
  HeldLibraryCache held_{std::nullopt};
};

// The skill's text arrives a few frames after the dialog opens and the box around it grows a
// frame late, moving the buttons down: Enable takes a press only where it then stays.
TEST_F(LibraryPageFrames, EnableTakesPressesOnlyWhereItStays) {
  test::TempDir dir;
  fs::create_directories(dir / "s");
  std::ofstream(dir / "s" / "SKILL.md") << "---\nname: s\ndescription: The s steps.\n---\n\nOne.\nTwo.\nThree.\n";
  LibraryItem skill = item(Kind::skill, "s");
  skill.path = dir / "s";
  LibraryReview review = open_library_review(skill);
  // One record for each frame in which the button was drawn: where its text stood, and whether a
  // press would have counted after that frame.
  struct Seen {
    float y;
    bool enabled;
  };
  std::vector<Seen> frames;
  auto frame = [&] {
    h_.run(1, [&] {
      ui::RecordingPainter rec;
      SettingsPainterOverride o(&rec);
      (void)show_library_review(review);
      for (const auto& t : rec.all<ui::TextShape>())
        if (t.text == "Enable") frames.push_back({t.anchor.y, library_review_enable_allowed(review)});
    });
  };
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  // Draws until Enable is allowed, for up to 30 seconds. The short sleep leaves the worker time to
  // read the file, and a frame without the button adds no record.
  while ((frames.empty() || !frames.back().enabled) && std::chrono::steady_clock::now() < give_up) {
    frame();
    std::this_thread::sleep_for(2ms);
  }
  // Ten more frames would catch a box that still grows after Enable was first allowed.
  for (int i = 0; i < 10; ++i) frame();
  ASSERT_FALSE(frames.empty());
  ASSERT_TRUE(frames.back().enabled);
  const float settled = frames.back().y;
  // Shows that the button did move during the test; had it stood still from the start, the loop
  // below would prove nothing.
  EXPECT_GT(settled, frames.front().y) << "the text's box grew under the reading line";
  for (const Seen& f : frames) {
    if (f.enabled) {
      // A press that counted at another height could have been aimed at something that was there a
      // frame before.
      EXPECT_FLOAT_EQ(f.y, settled);
    }
  }
}

TEST_F(LibraryPageFrames, PendingSwitchShowsTheNewStateDimmedAndRowsTheirLinks) {
  SettingsView v;
  v.library = std::make_shared<LibraryPageState>();
  auto& page = *v.library;
  page.started = true;
  LibraryItem mine = item(Kind::skill, "mine");
  mine.path = fs::path("/c/skills/mine");
  mine.enabled = false;
  LibraryItem weekly = item(Kind::prompt, "weekly");
  weekly.path = fs::path("/c/prompts/weekly.md");
  LibraryItem builtin = item(Kind::skill, "verify", LibrarySource::built_in);
  page.own_items = OwnItems{library_for_folder(std::nullopt)->items,
                            std::make_shared<const std::vector<LibraryItem>>(std::vector{builtin, mine, weekly})};
  // The stored state is off and the wanted one is on, so what the switch shows tells which of the
  // two it follows.
  page.pending_toggle = PendingToggle{Kind::skill, "mine", true};
  const auto rec = draw(v);
  // Three switches, 36 by 20: the built-in's and the prompt's on, the pending one on but dimmed.
  std::vector<ui::RectShape> tracks;
  // A switch's track is recognised by its size alone. The shapes come in drawing order: the two
  // skills in the order of the list, then the prompt.
  for (const auto& r : rec.all<ui::RectShape>())
    if (r.rect.width() == 36 && r.rect.height() == 20) tracks.push_back(r);
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0].fill, switch_look(tracks[0].rect, 1, false).track);
  EXPECT_EQ(tracks[1].fill, switch_look(tracks[1].rect, 1, true).track);
  // Both switches are on, so a difference in colour can come only from the dimming.
  EXPECT_NE(tracks[1].fill, tracks[0].fill);
  EXPECT_EQ(tracks[2].fill, switch_look(tracks[2].rect, 1, false).track);
  const auto t = texts(rec);
  EXPECT_TRUE(has(t, "Built-in"));
  EXPECT_TRUE(has(t, "Yours"));
  EXPECT_EQ(std::count(t.begin(), t.end(), "Edit"), 2);  // the user's skill and prompt, not the built-in
  EXPECT_EQ(std::count(t.begin(), t.end(), "Run"), 1);    // the prompt that is on
  EXPECT_FALSE(has(t, "Share with team"));                // no write access to the team's items
  // Once the job's answer is in, the switch shows the stored state, undimmed.
  page.pending_toggle.reset();
  const auto after = draw(v);
  std::vector<ui::RectShape> now;
  for (const auto& r : after.all<ui::RectShape>())
    if (r.rect.width() == 36 && r.rect.height() == 20) now.push_back(r);
  ASSERT_EQ(now.size(), 3u);
  // Position 0 and no dimming: with no pending toggle the row goes back to the stored state, which
  // is off.
  EXPECT_EQ(now[1].fill, switch_look(now[1].rect, 0, false).track);
}

TEST_F(LibraryPageFrames, EscapeWithAReviewOpenKeepsTheItemOffAndTheWindowOpen) {
  // Connects the review to the settings window, which is how Escape gets to the review before it
  // closes anything.
  install_library_review_hooks();
  SettingsView v = new_settings_view();
  v.page = SettingsPage::Library;
  v.library = std::make_shared<LibraryPageState>();
  v.library->started = true;
  v.library->review = open_library_review(item(Kind::prompt, "imported"));
  std::optional<SettingsAction> closed;
  h_.run(1, [&] {
    auto a = show_settings_window({{0, 0}, {1280, 900}}, v, true);
    if (a) closed = a;
  });
  EXPECT_FALSE(closed);
  // The first Escape is used up by the review and counts as keeping the item off, with the same
  // message as the button. The window itself gives no action in that frame.
  EXPECT_FALSE(v.library->review);
  EXPECT_EQ(v.library->message, "\u201cimported\u201d stays disabled \u2014 switch it on to review it again.");
  // With none open, Escape closes the window.
  h_.run(1, [&] {
    auto a = show_settings_window({{0, 0}, {1280, 900}}, v, true);
    if (a) closed = a;
  });
  ASSERT_TRUE(closed);
  EXPECT_TRUE(closed->get<settings_action::Close>());
}

}  // namespace
}  // namespace drav::app

#include <imgui_internal.h>

namespace drav::app {
namespace {

// The toolkit's text of one frame of the page, as its log records it.
std::string page_text(test::UiHarness& h, SettingsView& v) {
  std::string out;
  // Two frames are drawn and the text of the second is kept. It has to be read before LogFinish(),
  // which empties the buffer, and each LogToBuffer() needs its LogFinish() within the same frame.
  h.run(2, [&] {
    ImGui::LogToBuffer();
    std::optional<SettingsAction> action;
    library_page(v, action);
    out = ImGui::GetCurrentContext()->LogBuffer.c_str();
    ImGui::LogFinish();
  });
  return out;
}

std::size_t count_of(std::string_view hay, std::string_view needle) {
  std::size_t n = 0;
  // Goes on one character after each hit, so hits may overlap: "aa" is counted twice in "aaa".
  for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

TEST_F(LibraryPageFrames, SectionsReadUntilTheFirstAnswerThenShowTheirEmptyTexts) {
  SettingsView v;
  v.working_folder = home() / "never-scanned";
  // This folder is held as well as the fixture's, because the page looks up the working folder's
  // list and a rescan would answer in place of the job.
  HeldLibraryCache held{v.working_folder};
  v.library = std::make_shared<LibraryPageState>();
  v.library->started = true;
  auto [tx, rx] = core::unbounded_channel<LibraryJobResult>();
  v.library->job = LibraryJob{std::move(rx), "Reading your Library"};
  std::string text = page_text(h_, v);
  EXPECT_EQ(count_of(text, "Reading\u2026"), 3u) << text;
  EXPECT_NE(text.find("Reading your Library\u2026"), std::string::npos) << text;
  // The answer: an empty library, while the cache still has nothing.
  LibraryJobResult r;
  // A list with nothing in it differs from no list: it tells the page that the read is done, so
  // the sections go from reading to their empty texts.
  r.items = std::vector<LibraryItem>{};
  ASSERT_TRUE(tx.try_send(std::move(r)));
  // Drawing the page also polls its job, so the answer just sent is taken up without a separate
  // call.
  text = page_text(h_, v);
  EXPECT_EQ(count_of(text, "Reading\u2026"), 0u) << text;
  EXPECT_NE(text.find("No skills yet \u2014 create one below, or import one."), std::string::npos) << text;
  EXPECT_NE(text.find("No prompts yet \u2014 create one below."), std::string::npos) << text;
  EXPECT_NE(text.find("No MCP servers in your Library \u2014 paste an mcpServers block under Import."),
            std::string::npos)
      << text;
}

TEST_F(LibraryPageFrames, PromptsAreListedTheWayTheyAreRun) {
  SettingsView v;
  v.library = std::make_shared<LibraryPageState>();
  v.library->started = true;
  LibraryItem imported = item(Kind::skill, "weekly");
  imported.imported_from = "/tmp/in";
  imported.enabled = false;
  v.library->own_items =
      OwnItems{library_for_folder(std::nullopt)->items,
               std::make_shared<const std::vector<LibraryItem>>(std::vector{imported, item(Kind::prompt, "weekly")})};
  const std::string text = page_text(h_, v);
  EXPECT_EQ(count_of(text, "/weekly"), 1u) << text;  // the prompt with the slash
  // The two hits are the skill's row and the part of "/weekly" behind the slash, so the skill's
  // row has no slash.
  EXPECT_EQ(count_of(text, "weekly"), 2u) << text;   // and the skill without it
  EXPECT_NE(text.find("Off until you review it \u2014 switch it on to see what it does."), std::string::npos) << text;
}

// Draws the two switches of a skill and a prompt of one name at fixed places.
struct TwoSwitches {
  // One name in two kinds: were the switches told apart by name alone, they would share a widget
  // identity and a click on one could act on the other.
  LibraryItem skill = item(Kind::skill, "fix-this-error", LibrarySource::built_in);
  LibraryItem prompt = item(Kind::prompt, "fix-this-error", LibrarySource::built_in);
  std::optional<LibraryAction> clicked;
  void draw(const LibraryPageState& page) {
    // The slot is new in every frame and is copied only when a click filled it, so a later frame
    // without a click does not erase the one recorded.
    std::optional<LibraryAction> slot;
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    draw_library_toggle(page, Kind::skill, skill, slot);
    ImGui::SetCursorScreenPos(ImVec2(100, 200));
    draw_library_toggle(page, Kind::prompt, prompt, slot);
    if (slot) clicked = slot;
  }
};

TEST_F(LibraryPageFrames, EachKindKeepsItsOwnSwitchAndAFadedOneTakesClicks) {
  LibraryPageState page;
  TwoSwitches rows;
  rows.skill.enabled = false;
  rows.prompt.enabled = true;
  // The prompt's disabling job runs: only its switch shows the requested state, faded.
  page.pending_toggle = PendingToggle{Kind::prompt, "fix-this-error", false};
  ui::RecordingPainter last;
  h_.run(30, [&] {
    ui::RecordingPainter rec;
    SettingsPainterOverride o(&rec);
    rows.draw(page);
    last = std::move(rec);
  });
  std::vector<ui::RectShape> tracks;
  for (const auto& r : last.all<ui::RectShape>())
    if (r.rect.width() == 36 && r.rect.height() == 20) tracks.push_back(r);
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].fill, switch_look(tracks[0].rect, 0, false).track);  // the skill: its own state
  EXPECT_EQ(tracks[1].fill, switch_look(tracks[1].rect, 0, true).track);   // the prompt: off, faded
  EXPECT_FALSE(rows.clicked);
  // A click on the faded switch asks for the opposite of the stored state (off), not of the shown one.
  h_.click(118, 210);
  // The click is spread over the frames that follow, so they are drawn before the result is read.
  h_.run(4, [&] { rows.draw(page); });
  ASSERT_TRUE(rows.clicked);
  const auto* t = std::get_if<LA::Toggle>(&*rows.clicked);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, Kind::prompt);
  // The prompt is stored as on and shown as off. Had the shown state been turned round, this would
  // be true.
  EXPECT_FALSE(t->on);
  EXPECT_EQ(t->name, "fix-this-error");
  // Cleared so that the second check cannot pass on the first click.
  rows.clicked.reset();
  h_.click(118, 110);
  h_.run(4, [&] { rows.draw(page); });
  ASSERT_TRUE(rows.clicked);
  t = std::get_if<LA::Toggle>(&*rows.clicked);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, Kind::skill);
  EXPECT_TRUE(t->on);
}

// A rescan lands between the press and the release on a switch: the new list holds the same
// item at a new address, and the press must still end as that item's click.
TEST_F(LibraryPageFrames, APressThatARescanInterruptsStillEndsAsAClick) {
  SettingsView v;
  v.library = std::make_shared<LibraryPageState>();
  auto& page = *v.library;
  page.started = true;
  // Each call builds a new list with the same item, so contents are equal and addresses are not,
  // as after a real rescan that found no change.
  auto scanned = [] {
    LibraryItem mine = item(Kind::skill, "mine");
    mine.path = fs::path("/c/skills/mine");
    LibraryIndex index;
    index.items = std::make_shared<const std::vector<LibraryItem>>(std::vector{mine});
    return std::make_shared<const LibraryIndex>(std::move(index));
  };
  library::store_library_cache(std::nullopt, scanned());
  const auto rec = draw(v);
  std::vector<ui::RectShape> tracks;
  for (const auto& r : rec.all<ui::RectShape>())
    if (r.rect.width() == 36 && r.rect.height() == 20) tracks.push_back(r);
  ASSERT_EQ(tracks.size(), 1u);
  // The centre of a track 36 wide and 20 high.
  const float x = tracks[0].rect.min.x + 18, y = tracks[0].rect.min.y + 10;
  auto frame = [&] {
    std::optional<SettingsAction> action;
    library_page(v, action);
  };
  h_.move_mouse(x, y);
  h_.mouse_button(0, true);
  // The press is seen and held over three frames before the list is exchanged, so the switch is
  // already the active widget when its item moves.
  h_.run(3, frame);
  const LibraryItemList before = library_for_folder(std::nullopt)->items;
  library::store_library_cache(std::nullopt, scanned());
  // Makes sure that the exchange happened; with the old list still in use the test would pass
  // without trying anything.
  ASSERT_NE(library_for_folder(std::nullopt)->items, before);
  h_.mouse_button(0, false);
  // One frame: the release starts the toggle's job, and the next frame's poll may already
  // find it done and clear the pending toggle on a loaded machine.
  h_.run(1, frame);
  ASSERT_TRUE(page.pending_toggle);
  EXPECT_EQ(page.pending_toggle->kind, Kind::skill);
  EXPECT_EQ(page.pending_toggle->name, "mine");
  // The item was on, so one whole click asks for off.
  EXPECT_FALSE(page.pending_toggle->on);
  std::optional<SettingsAction> ignored;
  // The toggle's worker is real, so it is polled to its end instead of being left running when the
  // temporary home is taken down.
  for (int i = 0; i < 6000 && page.job; ++i) {
    poll_library_page(page, ignored);
    std::this_thread::sleep_for(10ms);
  }
}

TEST_F(LibraryPageFrames, ReviewHintOnlyForItemsOffAndFromOutsideWrappedToTheColumn) {
  LibraryItem imported = item(Kind::skill, "weekly");
  imported.imported_from = "https://github.com/o/r";
  imported.enabled = false;
  LibraryItem team_server = item(Kind::mcp, "files", LibrarySource::workspace);
  team_server.enabled = false;
  LibraryItem builtin_off = item(Kind::skill, "verify", LibrarySource::built_in);
  builtin_off.enabled = false;
  LibraryItem own_server = item(Kind::mcp, "mine");
  own_server.enabled = false;
  LibraryItem imported_on = imported;
  imported_on.enabled = true;
  const std::string hint = "Off until you review it \u2014 switch it on to see what it does.";
  struct Case {
    const LibraryItem* item;
    bool hint;
  } cases[] = {{&imported, true}, {&team_server, true}, {&builtin_off, false}, {&own_server, false}, {&imported_on, false}};
  for (const Case& c : cases) {
    std::string text;
    float width = 0;
    h_.run(2, [&] {
      ImGui::LogToBuffer();
      std::optional<LibraryAction> slot;
      draw_library_item_text(160, *c.item, false, slot);
      // Measures what was drawn last, the text group of the row, against the column width of 160
      // passed in the line above.
      width = ImGui::GetItemRectSize().x;
      text = ImGui::GetCurrentContext()->LogBuffer.c_str();
      ImGui::LogFinish();
    });
    // The log joins wrapped lines with spaces or line breaks; compare its words.
    auto words = [](std::string_view s) {
      std::string out;
      for (char ch : s) {
        if (ch == '\n' || ch == ' ') {
          if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
          out += ch;
        }
      }
      return out;
    };
    EXPECT_EQ(words(text).find(words(hint)) != std::string::npos, c.hint) << c.item->name << ": " << text;
    EXPECT_LE(width, 160.0f) << c.item->name;
  }
}

}  // namespace
}  // namespace drav::app
