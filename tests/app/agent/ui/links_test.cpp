#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/helpers/links.h"
#include "agent/ui/helpers/pending_kit.h"
#include "support/temp_home.h"

using namespace drav::agent;
namespace fs = std::filesystem;

namespace {

// The text is taken out into the returned string before the temporary trace it belongs to is
// destroyed.
std::string linkify_with(std::string_view src, const FileLinkCheck& check) {
  return *linkify_text_traced(src, check).text;
}
// Refuses every path, so the table below sees only the changes made to web addresses.
bool no_files(std::string_view) { return false; }

// The target stands in angle brackets, so a path with an unbalanced parenthesis does not end the
// link early.
std::string file_link(const std::string& p) { return "[" + p + "](<drav-file:" + p + ">)"; }

}  // namespace

TEST(Linkify, WebAddressesBecomeAutolinks) {
  // Closing punctuation stays outside the link, and a bracket is kept only if it closes one within
  // the address: of the two at the end of Foo_(bar)) the first belongs to the link, the second to
  // the sentence. A letter or digit right before the scheme prevents a link. Code or bold marks go
  // away when they hold nothing but an address or link, and stay when other words stand beside it.
  // Existing links are left as they are.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"See https://example.com/a.", "See <https://example.com/a>."},
      {"Is it https://example.com/a?", "Is it <https://example.com/a>?"},
      {"(see https://en.wikipedia.org/wiki/Foo_(bar))", "(see <https://en.wikipedia.org/wiki/Foo_(bar)>)"},
      {"(https://a.com/x)", "(<https://a.com/x>)"},
      {"xhttps://a.com/", "xhttps://a.com/"},
      {"1https://a.com/", "1https://a.com/"},
      {"hhttps://a.com/", "hhttps://a.com/"},
      {"`x`https://a.com/", "`x`<https://a.com/>"},
      {"a: https://a.com/ b: http://b.com/", "a: <https://a.com/> b: <http://b.com/>"},
      {"me@https://a.com/", "me@https://a.com/"},
      {"HTTPS://A.COM/x", "<HTTPS://A.COM/x>"},
      {"ftp://a.com/x", "ftp://a.com/x"},
      {"http:// nothing", "http:// nothing"},
      {"[x](https://a.com/) and <https://b.com/>", "[x](https://a.com/) and <https://b.com/>"},
      {"`https://a.com/`", "<https://a.com/>"},
      {"`` https://a.com/ ``", "<https://a.com/>"},
      {"`see https://a.com/ now`", "`see https://a.com/ now`"},
      {"**https://a.com/**", "<https://a.com/>"},
      {"** https://a.com/ **", "<https://a.com/>"},
      {"__https://a.com/__", "<https://a.com/>"},
      {"**see https://a.com/**", "**see <https://a.com/>**"},
      {"**[a](https://b.com/)**", "[a](https://b.com/)"},
      {"**[a](https://b.com/) too**", "**[a](https://b.com/) too**"},
      {"**<https://a.io/`x>** `**<https://b.io/>**`", "<https://a.io/`x> `**<https://b.io/>**`"},
      {"<https://a.io/`x> `**<https://b.io/>**`", "<https://a.io/`x> `**<https://b.io/>**`"},
      {"~~~\nhttps://a.com/\n~~~", "~~~\n<https://a.com/>\n~~~"},
      {"    https://a.com/ indented", "    <https://a.com/> indented"},
      {"https://a.com/é/x", "<https://a.com/é/x>"},
      {"{https://a.com/x}", "{<https://a.com/x>}"},
      {"no slash here", "no slash here"},
      {"https://][x/ odd host", "https://][x/ odd host"},
      {"http://[::1]:8080/x", "<http://[::1]:8080/x>"},
      {"https://e]x.io/https://f.io/ end", "https://e]x.io/https://f.io/ end"},
  };
  for (const auto& c : cases) EXPECT_EQ(linkify_with(c.in, no_files), c.out) << c.in;
}

TEST(Linkify, FilePathsBecomeFileLinksOnlyWhenThePolicyAllows) {
  drav::test::TempDir dir;
  const std::string notes = (dir / "notes.md").string();
  const std::string script = (dir / "run.sh").string();
  // The real check looks at the disk, so the files must exist before the first call, and clearing
  // the cache drops answers from earlier tests.
  drav::test::touch_file(notes);
  drav::test::touch_file(script);
  clear_file_link_cache();
  // Existing is not enough: run.sh is there but stays plain text because its type is refused. A
  // relative name, a backslash or a letter before the slash keeps a path from being linked, and so
  // does an existing link around it.
  const struct {
    std::string in, out;
  } cases[] = {
      {"open " + notes + " now", "open " + file_link(notes) + " now"},
      {"open " + notes + ".", "open " + file_link(notes) + "."},
      {"(" + notes + ")", "(" + file_link(notes) + ")"},
      {"run " + script, "run " + script},
      {"gone " + (dir / "missing.md").string(), "gone " + (dir / "missing.md").string()},
      {"relative notes.md", "relative notes.md"},
      {"escaped \\" + notes, "escaped \\" + notes},
      {"a" + notes, "a" + notes},
      {"[x](" + notes + ")", "[x](" + notes + ")"},
  };
  for (const auto& c : cases) EXPECT_EQ(*linkify_text(c.in), c.out) << c.in;
}

TEST(Linkify, OnlyThirtyTwoPathCandidatesAreChecked) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "/nowhere/file" + std::to_string(i) + ".md ";
  int calls = 0;
  // Allows every path, so the ones left unlinked below are left because of the limit and not
  // because they were refused.
  auto r = linkify_text_traced(text, [&](std::string_view) {
    ++calls;
    return true;
  });
  EXPECT_EQ(calls, 32);
  EXPECT_EQ(r.path_checks, 32u);
  // Counting from 0, file31 is the thirty-second and last path checked. file32 is the first beyond
  // the limit and stays in the text as plain words.
  EXPECT_NE(r.text->find(file_link("/nowhere/file31.md")), std::string::npos);
  EXPECT_EQ(r.text->find("drav-file:/nowhere/file32.md"), std::string::npos);
  EXPECT_NE(r.text->find(" /nowhere/file32.md "), std::string::npos);
}

TEST(Linkify, RecordedRewritesUndoToTheInput) {
  const std::string in = "a https://x.io/p, **https://y.io/** and `https://z.io/` /f.md";
  auto r = linkify_text_traced(in, [](std::string_view p) { return p == "/f.md"; });
  ASSERT_EQ(r.rewrites.size(), 5u);
  // Undo the second pass, then the first; undone in order, each rewrite sits at its own offset.
  std::string text = *r.text;
  // Offsets of the second pass refer to the text the first pass produced, so the second has to be
  // undone while that text still stands. Within a pass the rewrites go left to right, which puts
  // everything before w.at back to its earlier length.
  for (int pass : {2, 1})
    for (const auto& w : r.rewrites) {
      if (w.pass != pass) continue;
      // Confirms that the replacement really stands at its recorded offset before it is swapped
      // back; a wrong offset would otherwise garble the rest of the undo.
      ASSERT_EQ(text.substr(w.at, w.to.size()), w.to);
      text.replace(w.at, w.to.size(), w.from);
    }
  EXPECT_EQ(text, in);
}

TEST(Linkify, ScanAndLinkEndFollowTheirRules) {
  // The é takes two bytes, so offset 1 falls within it and offset 3 is the h of https.
  EXPECT_FALSE(scan_link_at("é https://a.com", 1).is_link);  // inside a character
  EXPECT_TRUE(scan_link_at("é https://a.com", 3).is_link);
  // Ends are byte offsets one past the link: 2 + 15 is 17, with both exclamation marks left out.
  // The next line also gives 17, as [x] is balanced and the last bracket is not.
  EXPECT_EQ(scan_link_at("x https://a.com/b!!", 2).end, 17u);
  EXPECT_EQ(scan_link_at("https://a.com/[x]]", 0).end, 17u);
  EXPECT_FALSE(scan_link_at("https://", 0).is_link);
  // The end is one past the closing bracket, and nothing is returned when the link is not
  // complete. Nested brackets count, escaped ones do not. In the drav-file case the angle brackets
  // shield the lone parenthesis in the path, which gives 24.
  const struct {
    const char* text;
    std::optional<std::size_t> end;
  } cases[] = {
      {"[a](b)", 6},   {"[a][ref] x", 8}, {"[a] b", std::nullopt}, {"[a](b", std::nullopt}, {"[[x]](y)", 8},
      {"[a\\](b)", std::nullopt}, {"[a](b(c)) d", 9}, {"[a](b\\)c)", 9}, {"[a]", std::nullopt},
      {"[/x(y](<drav-file:/x(y>) z", 24}, {"[a](<b>c)", 9},
  };
  for (const auto& c : cases) EXPECT_EQ(find_link_end(c.text, 0), c.end) << c.text;
}

TEST(LinkPolicy, PromptOperationsChangeTheRecordAsListed) {
  // 20 + 80 + 16 characters make 116, and the tail is just as long as the part the shortened form
  // keeps at the end.
  const std::string long_link = "https://example.com/" + std::string(80, 'a') + "/tail-0123456789";
  const std::string shortened = long_link.substr(0, 52) + "…" + long_link.substr(long_link.size() - 16);
  EXPECT_EQ(link_display_text(long_link), shortened);
  EXPECT_EQ(link_display_text(std::string(72, 'x')), std::string(72, 'x'));

  // Both fields start filled, so each call shows what it replaces and what it leaves: asking swaps
  // the pending link and keeps the older notice.
  LinkPrompt p{std::string("old"), std::string("older")};
  ask_before_opening_link(p, "https://a.com/");
  EXPECT_EQ(p.pending_link, "https://a.com/");
  EXPECT_EQ(p.notice, "older");
  block_non_http_link(p, long_link);
  EXPECT_EQ(p.notice, "Blocked a link that is not http or https — " + shortened);
  block_opaque_file_link(p, "/a/b.md");
  EXPECT_EQ(p.notice, "Blocked a file link that doesn't show where it goes — /a/b.md");
  note_missing_file_link(p, "b.md");
  EXPECT_EQ(p.notice, "b.md is no longer on disk");
  note_refused_file_link(p, "x.exe", "opening it would run it");
  EXPECT_EQ(p.notice, "Won't open x.exe — opening it would run it");
  EXPECT_EQ(p.pending_link, "https://a.com/");
  // Peeking can be repeated because it leaves the link in place; taking the notice empties it, so
  // a second take returns nothing.
  EXPECT_EQ(peek_pending_link(p), "https://a.com/");
  EXPECT_EQ(p.pending_link, "https://a.com/");
  EXPECT_EQ(take_link_notice(p), "Won't open x.exe — opening it would run it");
  EXPECT_EQ(p.notice, std::nullopt);
  EXPECT_EQ(take_link_notice(p), std::nullopt);
  dismiss_pending_link(p);
  EXPECT_EQ(p.pending_link, std::nullopt);
  p.pending_link = "x";
  // Unlike the notices above, this call and blocked_file_link_notice also close the pending
  // question, each with a fixed text.
  note_link_result(p);
  EXPECT_EQ(p.pending_link, std::nullopt);
  EXPECT_EQ(p.notice, "Link copied");
  p.pending_link = "x";
  blocked_file_link_notice(p);
  EXPECT_EQ(p.pending_link, std::nullopt);
  EXPECT_EQ(p.notice, "Link not opened");
}

TEST(LinkPolicy, HostTakingAgreesWithPythonOnOrdinaryUrls) {
  const char* urls[] = {"https://Example.COM/a",       "http://user:pw@host.io:8080/p?q#f", "https://[::1]:8080/x",
                        "http://a.b.c/?x=@y",          "https://host#frag",                "https://host?x",
                        "http://127.0.0.1:5/",         "https://me@github.com/x",          "HTTP://Sub.Vercel.App",
                        "https://a.com/@github.com/x", "http://[2001:db8::1]/"};
  for (const char* u : urls) {
    // The single quotes keep the shell from acting on characters such as ? and #; none of the
    // addresses contains a quote itself.
    std::string cmd = std::string("python3 -c 'import sys,urllib.parse;print(urllib.parse.urlsplit(sys.argv[1]).hostname)' '") + u + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256] = {};
    ASSERT_NE(fgets(buf, sizeof buf, p), nullptr);
    pclose(p);
    // print ends its line with a newline, which has to go before the comparison.
    std::string expected(buf);
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(link_host(u), expected) << u;
  }
}

namespace {
// Records what routing asks for instead of doing it, so no browser or file manager is started by
// the tests.
struct Routed {
  LinkPrompt prompt;
  std::vector<std::string> opened;
  std::vector<fs::path> revealed;
  // The actions hold a pointer to this object, so it must stay where it is for as long as they are
  // used.
  LinkActions actions() {
    return {[this](LinkPrompt&, std::string_view l) { opened.emplace_back(l); },
            [this](const fs::path& p) { revealed.push_back(p); }};
  }
};
}  // namespace

TEST(LinkPolicy, WebLinksOpenAskOrAreBlocked) {
  enum Outcome { Open, Ask, Block };
  // source is the Markdown as written and link the target that was clicked. An address on a listed
  // host opens at once only when the text shows it; behind the word docs the same address asks
  // first. Host endings match at a dot, so user.github.io opens and evilgithub.io asks. Schemes
  // other than http and https are blocked whatever the text says.
  const struct {
    const char* source;
    const char* link;
    Outcome outcome;
  } cases[] = {
      {"[docs](https://example.com)", "https://example.com", Ask},
      {"<https://example.com/>", "https://example.com/", Ask},
      {"<https://user.github.io/x>", "https://user.github.io/x", Open},
      {"[docs](https://user.github.io/x)", "https://user.github.io/x", Ask},
      {"[https://user.github.io/x](https://user.github.io/x)", "https://user.github.io/x", Open},
      {"<https://evilgithub.io/x>", "https://evilgithub.io/x", Ask},
      {"<https://a.com/@github.com/x>", "https://a.com/@github.com/x", Ask},
      {"<https://me@github.com/x>", "https://me@github.com/x", Open},
      {"<https://app.up.railway.app/>", "https://app.up.railway.app/", Open},
      {"<http://localhost:3000/x>", "http://localhost:3000/x", Open},
      {"[app](http://localhost:3000/x)", "http://localhost:3000/x", Ask},
      {"<http://127.0.0.1:8080/>", "http://127.0.0.1:8080/", Open},
      {"[mail](mailto:a@b.c)", "mailto:a@b.c", Block},
      {"[f](file:///etc/passwd)", "file:///etc/passwd", Block},
      {"[j](javascript:alert(1))", "javascript:alert(1)", Block},
  };
  for (const auto& c : cases) {
    // A fresh record for each case, so a pending link or notice cannot carry over into the next.
    Routed r;
    route_clicked_link(r.prompt, c.source, c.link, r.actions());
    EXPECT_EQ(r.opened.size(), c.outcome == Open ? 1u : 0u) << c.source;
    EXPECT_EQ(r.prompt.pending_link.has_value(), c.outcome == Ask) << c.source;
    if (c.outcome == Block) {
      EXPECT_EQ(r.prompt.notice, std::string("Blocked a link that is not http or https — ") + c.link);
    } else {
      // Opening and asking leave no notice, so a notice here would mean that the link was blocked
      // as well.
      EXPECT_EQ(r.prompt.notice, std::nullopt) << c.source;
    }
    EXPECT_TRUE(r.revealed.empty());
  }
}

class LinkPolicyFiles : public drav::test::TempHomeTest {
 protected:
  fs::path dir() const { return home() / "work"; }
  std::string at(const std::string& name) const { return (dir() / name).string(); }
  void SetUp() override {
    fs::create_directories(dir() / "folder");
    // A folder whose name ends in .app, to be told apart from the ordinary folder made above.
    fs::create_directories(dir() / "x.app");
    for (const char* f : {"a.exe", "a.lnk", "a.html", "a.sh", "a.py", "notes.txt", "run.sh", "plain"})
      drav::test::touch_file(dir() / f);
    fs::create_symlink(dir() / "notes.txt", dir() / "link.txt");
    // gone.txt is never created, so this link leads nowhere.
    fs::create_symlink(dir() / "gone.txt", dir() / "dangling.txt");
    // A symlink can be made before its target exists, which allows the two links to point at each
    // other in a loop.
    fs::create_symlink(dir() / "loop2.txt", dir() / "loop1.txt");
    fs::create_symlink(dir() / "loop1.txt", dir() / "loop2.txt");
    // These three have a name that says something else than the target: a folder behind .txt, a
    // script behind .txt, and a text file behind a name without extension.
    fs::create_symlink(dir() / "folder", dir() / "dir.txt");
    fs::create_symlink(dir() / "run.sh", dir() / "script.txt");
    fs::create_symlink(dir() / "notes.txt", dir() / "noext");
  }
};

TEST_F(LinkPolicyFiles, FileLinksAreCheckedBeforeTheFileManagerSeesThem) {
  const std::string runs = "opening it would run it";
  const std::string unknown = "Drav opens only file types it knows cannot run";
  const std::string dangling = "the link it points at goes nowhere Drav can reach";
  // Both the link's own name and its target count. script.txt is refused because it leads to
  // run.sh, and noext because its own name has no known type, although it leads to notes.txt.
  // Folders pass, except when the name ends in .app.
  const struct {
    std::string name;
    std::optional<std::string> notice;  // nothing: handed to the file manager
  } cases[] = {
      {"a.exe", "Won't open a.exe — " + runs},         {"a.lnk", "Won't open a.lnk — " + runs},
      {"a.html", "Won't open a.html — " + runs},       {"a.sh", "Won't open a.sh — " + runs},
      {"a.py", "Won't open a.py — " + unknown},        {"plain", "Won't open plain — " + unknown},
      {"x.app", "Won't open x.app — " + runs},         {"folder", std::nullopt},
      {"notes.txt", std::nullopt},                     {"link.txt", std::nullopt},
      {"dangling.txt", "Won't open dangling.txt — " + dangling},
      {"loop1.txt", "Won't open loop1.txt — " + dangling},
      {"dir.txt", std::nullopt},                       {"script.txt", "Won't open script.txt — " + runs},
      {"noext", "Won't open noext — " + unknown},      {"missing.md", "missing.md is no longer on disk"},
  };
  for (const auto& c : cases) {
    const std::string path = at(c.name);
    const std::string link = "drav-file:" + path;
    Routed r;
    route_clicked_link(r.prompt, "see [" + path + "](<" + link + ">)", link, r.actions());
    EXPECT_EQ(r.prompt.notice, c.notice) << c.name;
    // Exactly one of the two happens: either a notice is left or the path is handed on once.
    EXPECT_EQ(r.revealed.size(), c.notice ? 0u : 1u) << c.name;
    if (!c.notice && !r.revealed.empty()) {
      // For link.txt the path handed over is the link itself, not the notes.txt it points at.
      EXPECT_EQ(r.revealed[0], fs::path(path));
    }
    EXPECT_TRUE(r.opened.empty());
  }
}

TEST_F(LinkPolicyFiles, AFileLinkWhoseTextHidesItsPathIsRefused) {
  const std::string path = at("notes.txt");
  Routed r;
  // The same file passes in the table above, where the link text is its full path; only the label
  // notes makes the difference here.
  route_clicked_link(r.prompt, "[notes](<drav-file:" + path + ">)", "drav-file:" + path, r.actions());
  EXPECT_EQ(r.prompt.notice, "Blocked a file link that doesn't show where it goes — " + path);
  EXPECT_TRUE(r.revealed.empty());
}

TEST_F(LinkPolicyFiles, TildePathsUseUserprofileThenHome) {
  fs::create_directories(home() / "profile");
  drav::test::touch_file(home() / "profile" / "only-here.md");
  drav::test::touch_file(home() / "in-home.md");
  // only-here.md exists in the profile folder alone, so a path built from the home folder would
  // fail the checks that follow.
  temp_home_.set_env("USERPROFILE", (home() / "profile").string());
  EXPECT_EQ(expand_tilde_link_path("~/only-here.md"), (home() / "profile" / "only-here.md").string());
  // Only a tilde that is followed by a slash at the very start is expanded; ~user and a tilde
  // further in stay as written.
  EXPECT_EQ(expand_tilde_link_path("~user/x"), "~user/x");
  EXPECT_EQ(expand_tilde_link_path("/~/x"), "/~/x");
  Routed r;
  // The label shows the path with its tilde, and that is enough to count as shown. The file
  // manager gets the expanded path.
  route_clicked_link(r.prompt, "[~/only-here.md](<drav-file:~/only-here.md>)", "drav-file:~/only-here.md", r.actions());
  ASSERT_EQ(r.revealed.size(), 1u);
  EXPECT_EQ(r.revealed[0], home() / "profile" / "only-here.md");
  temp_home_.unset_env("USERPROFILE");
  EXPECT_EQ(expand_tilde_link_path("~/in-home.md"), (home() / "in-home.md").string());
}

// An empty extension and no extension are different answers: b. gives an empty string, while b and
// .bashrc give nothing. A trailing slash is ignored, a dot in a parent folder does not count, and
// the result is in lower case.
TEST(LinkPolicy, ExtensionsFollowTheLastComponent) {
  const struct {
    const char* path;
    std::optional<std::string> ext;
  } cases[] = {
      {"/a/b.TXT", "txt"}, {"/a/.bashrc", std::nullopt}, {"/a/b.", ""},         {"/a/b", std::nullopt},
      {"/a.d/b", std::nullopt}, {"/a/.x.json", "json"}, {"/a/x.app/", "app"}, {"/a/b.tar.GZ", "gz"},
  };
  for (const auto& c : cases) EXPECT_EQ(link_file_extension(c.path), c.ext) << c.path;
}

TEST(FileLinkCache, OneCheckPerPathAndRefusalsRetriedAfterAMoment) {
  drav::test::TempDir dir;
  const std::string path = (dir / "later.md").string();
  auto now = std::chrono::steady_clock::now();
  // The cache reads the test's own variable, so time passes only where now is changed and no sleep
  // is needed. The variable is local, which is why the clock is reset at the end.
  set_file_link_clock([&] { return now; });
  clear_file_link_cache();

  const std::string here = (dir / "here.md").string();
  drav::test::touch_file(here);
  // Taken as a starting value, because only the difference matters and the counter may already
  // have moved.
  const auto before = file_link_cache_stats().file_checks;
  auto r = linkify_text_traced("twice " + here + " and " + here);
  // The path occurs twice and is asked about twice, but the disk is looked at once; the second
  // answer comes from the cache.
  EXPECT_EQ(file_link_cache_stats().file_checks - before, 1u);
  EXPECT_EQ(r.path_checks, 2u);
  EXPECT_EQ(*r.text, "twice " + file_link(here) + " and " + file_link(here));

  EXPECT_FALSE(file_link_allowed(path));
  drav::test::touch_file(path);
  // 1400 ms after the refusal it still holds although the file now exists, and 200 ms later, at
  // 1600, the path is checked again and allowed.
  now += std::chrono::milliseconds(1400);
  EXPECT_FALSE(file_link_allowed(path));  // the refusal still holds
  now += std::chrono::milliseconds(200);
  EXPECT_TRUE(file_link_allowed(path));
  fs::remove(path);
  now += std::chrono::hours(1);
  EXPECT_TRUE(file_link_allowed(path));  // an allowed answer stays until the cache is emptied
  set_file_link_clock({});
}

TEST(FileLinkCache, EmptiesItselfAtFourThousandNinetySixEntries) {
  clear_file_link_cache();
  // The names all differ, so each call adds an entry and the cache is exactly full.
  for (int i = 0; i < 4096; ++i) (void)file_link_allowed("/nowhere/f" + std::to_string(i) + ".md");
  EXPECT_EQ(file_link_cache_stats().entries, 4096u);
  (void)file_link_allowed("/nowhere/one-more.md");
  // The cache does not drop a single old entry: the next new path empties it and is then the only
  // one stored.
  EXPECT_EQ(file_link_cache_stats().entries, 1u);
}

TEST(Linkify, RewrittenTextIsLeftAsItIsTheSecondTime) {
  const auto yes = [](std::string_view) { return true; };
  // Rewritten text contains its paths and addresses again, as in
  // [/tmp/ok.md](<drav-file:/tmp/ok.md>), and a second run must not link those once more. The
  // inputs add lone brackets, a trailing backslash, backticks and bold marks that could throw off
  // the search for where a link ends.
  for (std::string in : {"see /tmp/a(b.md here", "see /tmp/ok.md and https://x.io/(y", "**/tmp/z.md**", "at /tmp/y.md\\",
                         "https://e]x.io/https://f.io/ and /tmp/q.md",
                         "**<https://a.io/`x>** `then **<https://b.io/>**` end"}) {
    const std::string once = linkify_with(in, yes);
    // Makes sure that the first run changed something; otherwise the comparison below would hold
    // for any input that is left alone.
    EXPECT_NE(once, in);
    EXPECT_EQ(linkify_with(once, yes), once) << in;
  }
}
