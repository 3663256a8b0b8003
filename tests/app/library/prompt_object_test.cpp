// Markdown prompts and prompt objects: inputs, filling, the file format and the body cache.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "library/prompt.h"
#include "support/temp_home.h"

namespace drav::library {
namespace {
namespace fs = std::filesystem;

// Keeps only the names, in their order, so one comparison covers both which inputs were kept and
// how they are sorted.
std::vector<std::string> names_of(const std::vector<PromptInput>& inputs) {
  std::vector<std::string> out;
  for (const auto& in : inputs) out.push_back(in.name);
  return out;
}

// Parses the text and puts its body in the cache under a path that does not exist, so
// load_prompt_file can only succeed from the cache. Callers that load the text pass different
// names, which give different paths and keep one test's body away from another's.
LibraryItem prompt_item(std::string_view text, std::string name = "p") {
  ParsedPrompt parsed = parse_prompt_markdown(text);
  LibraryItem item;
  item.kind = LibraryKind::prompt;
  item.source = LibrarySource::user;
  item.name = std::move(name);
  item.inputs = parsed.inputs;
  item.path = fs::path("/nonexistent/mem") / (item.name + ".md");
  cache_prompt_body(item, parsed.body);
  return item;
}

TEST(PromptObject, DeclaredInputFilledAndBlankIsMissing) {
  const LibraryItem item = prompt_item("---\ninputs: [target]\n---\nWrite tests for {{target}} now.\n\n", "t1");
  ASSERT_EQ(item.inputs.size(), 1u);
  // The short list form gives an input with no description or default, and it is required.
  EXPECT_EQ(item.inputs[0], (PromptInput{"target", std::nullopt, std::nullopt, true}));
  // The blank lines at the end of the body are not part of the filled text.
  EXPECT_EQ(load_prompt_file(item, {{"target", "src"}}), "Write tests for src now.");
  // A value of spaces alone counts as not given. The error is the list of missing input names.
  EXPECT_EQ(load_prompt_file(item, {{"target", "   "}}).error(), std::vector<std::string>{"target"});
}

TEST(PromptObject, DefaultsAndRequiredFlags) {
  const LibraryItem item = prompt_item(
      "---\ninputs:\n  - name: lang\n    default: Rust\n  - name: opt\n    required: false\n  - name: strict\n    "
      "required: No\n---\nIn {{ lang }} and {{lang}}: [{{opt}}] {{strict}}",
      "t2");
  ASSERT_EQ(names_of(item.inputs), (std::vector<std::string>{"lang", "opt", "strict"}));
  // Having a default is enough to make an input optional, with no "required" line.
  EXPECT_FALSE(item.inputs[0].required);
  EXPECT_FALSE(item.inputs[1].required);
  // "No" is not read as false here, so the input stays required.
  EXPECT_TRUE(item.inputs[2].required);
  EXPECT_EQ(load_prompt_file(item, {}).error(), std::vector<std::string>{"strict"});
  // The optional input without a value or default is replaced by nothing, which leaves the empty
  // brackets.
  EXPECT_EQ(load_prompt_file(item, {{"strict", "yes"}}), "In Rust and Rust: [] yes");
  // A given value wins over the default and is used untrimmed.
  EXPECT_EQ(load_prompt_file(item, {{"strict", "y"}, {"lang", " Go"}}), "In  Go and  Go: [] y");
}

TEST(PromptObject, BadDeclarationsDropped) {
  // Three of the four declarations fall away: one has no name, one has a space in its name and the
  // last repeats "keep". The first of two equal names wins, along with its description.
  const ParsedPrompt p = parse_prompt_markdown(
      "---\ninputs:\n  - name: keep\n    description: first\n  - description: no name\n  - name: has space\n  - name: "
      "keep\n    description: second\n---\nbody");
  ASSERT_EQ(names_of(p.inputs), std::vector<std::string>{"keep"});
  EXPECT_EQ(p.inputs[0].description, "first");
}

TEST(PromptObject, PlaceholdersInOrderOfFirstUse) {
  // Without declared inputs the names come from the body. The second b adds nothing, and a pair of
  // braces that is empty, single or holds two words is no placeholder.
  const ParsedPrompt p = parse_prompt_markdown("{{b}} then {{ a }} then {{b}} and {{two words}} and {a} and {{}}");
  EXPECT_EQ(names_of(p.inputs), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(p.name, std::nullopt);
  EXPECT_EQ(p.title, std::nullopt);
  LibraryItem item = prompt_item("{{b}} then {{ a }} then {{b}} and {{two words}} and {a} and {{}}", "t3");
  // Text that only looks like a placeholder is copied through unchanged and does not count as a
  // missing input.
  EXPECT_EQ(load_prompt_file(item, {{"a", "A"}, {"b", "B"}}), "B then A then B and {{two words}} and {a} and {{}}");
  // A line break inside the braces still makes a placeholder.
  EXPECT_EQ(names_of(parse_prompt_markdown("{{\n  x\t}}").inputs), std::vector<std::string>{"x"});
}

TEST(PromptObject, WrittenBytesAndReadRules) {
  test::TempDir dir;
  const fs::path path = dir.path() / "a.prompt.json";
  PromptObj obj{"T", "D", "line\r\nnext \"q\"", "", {}};
  ASSERT_TRUE(write_prompt_object(path, obj));
  // The empty name and the empty input list are left out of the file. The line break in the body
  // keeps its \r, so the text is not normalised on saving.
  EXPECT_EQ(*core::read_whole_file(path),
            "{\n  \"title\": \"T\",\n  \"description\": \"D\",\n  \"body\": \"line\\r\\nnext \\\"q\\\"\"\n}");
  obj.name = "n";
  obj.inputs = {"x", "y"};
  ASSERT_TRUE(write_prompt_object(path, obj));
  EXPECT_EQ(*core::read_whole_file(path),
            "{\n  \"title\": \"T\",\n  \"description\": \"D\",\n  \"body\": \"line\\r\\nnext \\\"q\\\"\",\n  \"name\": "
            "\"n\",\n  \"inputs\": [\n    \"x\",\n    \"y\"\n  ]\n}");
  EXPECT_EQ(PromptObj::deserialize(*core::read_whole_file(path)), obj);

  // Unknown members are ignored whatever they hold, but a missing body, a repeated member, an
  // input that is no string or text after the object refuses the whole file.
  EXPECT_TRUE(PromptObj::deserialize(R"({"title":"T","description":"D","body":"B","extra":[1,{}]})"));
  EXPECT_FALSE(PromptObj::deserialize(R"({"title":"T","description":"D"})"));
  EXPECT_FALSE(PromptObj::deserialize(R"({"title":"T","description":"D","body":"B","body":"C"})"));
  EXPECT_FALSE(PromptObj::deserialize(R"({"title":"T","description":"D","body":"B","inputs":[1]})"));
  EXPECT_FALSE(PromptObj::deserialize(R"({"title":"T","description":"D","body":"B"} x)"));
  // An array is read by position as title, description and body, and the fields after them take
  // their defaults.
  EXPECT_EQ(PromptObj::deserialize(R"(["T","D","B"])"), (PromptObj{"T", "D", "B", "", {}}));
}

// The mask drops the file type and keeps the permission bits with the set-id and sticky bits.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Sorted because a directory lists its entries in no fixed order.
std::vector<std::string> entries_of(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A save replaces the whole file: nothing left beside it, the old file's mode kept, a new file
// made as any program's would be, and a link still a link to the file it names.
TEST(PromptObject, SaveReplacesTheFileKeepingItsMode) {
  test::TempDir dir;
  const fs::path kept = dir.path() / "kept.prompt.json";
  // The old text is longer than the new one, so a save that wrote over it without cutting the rest
  // would leave a visible tail.
  std::ofstream(kept, std::ios::binary) << "an older and much longer prompt file than the new one";
  ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
  const PromptObj obj{"T", "D", "B", "", {}};
  ASSERT_TRUE(write_prompt_object(kept, obj));
  EXPECT_EQ(*core::read_whole_file(kept), "{\n  \"title\": \"T\",\n  \"description\": \"D\",\n  \"body\": \"B\"\n}");
  EXPECT_EQ(mode_of(kept), 0640u);

  const fs::path fresh = dir.path() / "fresh.prompt.json";
  ASSERT_TRUE(write_prompt_object(fresh, obj));
  const fs::path peer = dir.path() / "peer";
  // The peer is created with 0666 under the same umask, so the comparison holds whatever umask the
  // tests run with.
  const int fd = ::open(peer.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(mode_of(fresh), mode_of(peer));
  // Removed so that the listing at the end shows only what the saves made.
  fs::remove(peer);

  const fs::path link = dir.path() / "link.prompt.json";
  // The link holds a bare file name, which is resolved from the link's own folder and not from the
  // working directory.
  fs::create_symlink(kept.filename(), link);
  ASSERT_TRUE(write_prompt_object(link, PromptObj{"L", "D", "B", "", {}}));
  EXPECT_TRUE(fs::is_symlink(link));
  // The new title is read through the target's path, which proves the save followed the link
  // instead of replacing it.
  EXPECT_EQ(PromptObj::deserialize(*core::read_whole_file(kept))->title, "L");
  EXPECT_EQ(entries_of(dir.path()),
            (std::vector<std::string>{"fresh.prompt.json", "kept.prompt.json", "link.prompt.json"}));
}

// A save that fails at any step reports the system's error and leaves the old file whole. The
// failures are injected: the suite runs as root, whom a read-only folder does not stop.
TEST(PromptObject, AFailedSaveLeavesTheOldFile) {
  using Ops = core::AtomicFileOps;
  const Ops& d = core::default_atomic_file_ops();
  struct Case {
    const char* name;
    Ops ops;
    int err;
  };
  // Each case replaces one step and keeps the real ones before it, so the failure arrives with
  // that work already done. As in a real system call, the stub sets errno and returns -1.
  const Case cases[] = {
      {"open", Ops{[](const char*, int, mode_t) { errno = EROFS; return -1; }, d.write, d.fsync, d.rename}, EROFS},
      {"write",
       Ops{d.open, [](int, const void*, std::size_t) -> ssize_t { errno = ENOSPC; return -1; }, d.fsync, d.rename},
       ENOSPC},
      {"fsync", Ops{d.open, d.write, [](int) { errno = EIO; return -1; }, d.rename}, EIO},
      {"rename",
       Ops{d.open, d.write, d.fsync, [](const char*, const char*, bool) { errno = EXDEV; return -1; }}, EXDEV},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const fs::path path = dir.path() / "p.prompt.json";
    const std::string old = R"({"title":"Old","description":"D","body":"B"})";
    std::ofstream(path, std::ios::binary) << old;
    core::set_atomic_file_ops_for_tests(&c.ops);
    const auto written = write_prompt_object(path, PromptObj{"New", "D", "B", "", {}});
    // The real operations come back before the first assertion. A failed ASSERT leaves the test at
    // once and would otherwise keep a pointer to the failing set.
    core::set_atomic_file_ops_for_tests(nullptr);
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error(), std::error_code(c.err, std::generic_category())) << c.name;
    EXPECT_EQ(*core::read_whole_file(path), old) << c.name;
    // The temporary file has to be gone as well, even when it was fully written and only the
    // rename failed.
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"p.prompt.json"}) << c.name;
  }
}

TEST(PromptObject, FilesReadByTheirSuffix) {
  test::TempDir dir;
  // Writes the file and returns an item that points to it, with no cached body, so the text has to
  // come from the disk.
  auto write = [&](const char* name, std::string_view text) {
    std::ofstream(dir.path() / name, std::ios::binary) << text;
    LibraryItem item;
    item.kind = LibraryKind::prompt;
    item.source = LibrarySource::user;
    item.name = name;
    item.path = dir.path() / name;
    return item;
  };
  const std::string obj = R"({"title":"T","description":"D","body":"from object"})";
  EXPECT_EQ(load_prompt_file(write("a.prompt.json", obj), {}), "from object");
  // The upper-case suffix is a markdown prompt: the JSON text is its body.
  EXPECT_EQ(load_prompt_file(write("b.PROMPT.JSON", obj), {}), obj);
  // An empty list of names means the prompt could not be loaded at all, as opposed to a list of
  // inputs still to be filled.
  EXPECT_EQ(load_prompt_file(write("c.prompt.json", R"({"title":"T","description":"D"})"), {}).error(),
            std::vector<std::string>{});
  LibraryItem gone = write("d.md", "x");
  gone.path = dir.path() / "missing.md";
  EXPECT_EQ(load_prompt_file(gone, {}).error(), std::vector<std::string>{});
  LibraryItem skill = write("e.md", "x");
  // The file itself is readable; the kind alone makes the load fail.
  skill.kind = LibraryKind::skill;
  EXPECT_EQ(load_prompt_file(skill, {}).error(), std::vector<std::string>{});
}

TEST(PromptObject, BuiltInFilledFromItsOwnText) {
  test::TempDir dir;
  // A file with the built-in's name and other text, there to show that the built-in's own text is
  // the one used.
  std::ofstream(dir.path() / "fix-this-error.md", std::ios::binary) << "---\nname: fix-this-error\n---\nimpostor {{error}}";
  LibraryItem item;
  item.kind = LibraryKind::prompt;
  // The item gets no path: a built-in is found by its name, so an unknown name further down fails
  // with the empty list.
  item.source = LibrarySource::built_in;
  item.name = "fix-this-error";
  item.inputs = {{"error", std::nullopt, std::nullopt, true}};
  const auto text = load_prompt_file(item, {{"error", "E42"}});
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("I get this error:\r\n\r\nE42\r\n\r\n")) << *text;
  item.name = "no-such-built-in";
  EXPECT_EQ(load_prompt_file(item, {}).error(), std::vector<std::string>{});
  // The key is made from the name behind a prefix, since a built-in has no file path to tell it
  // apart.
  EXPECT_EQ(prompt_cache_key(item), "builtin:no-such-built-in");
}

}  // namespace
}  // namespace drav::library
