/*
 * Checks the frame's small helpers, mostly through tables of inputs with their exact results:
 * texts for counts and times, URL origins, path splits, selection and name order, folder keys.
 * These cases depend only on their arguments. The team refresh claim and the frame markers are
 * different: they are state reached through free functions, so there the order of the calls
 * matters.
 */
#include "app/window/frame_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/window/frame_input.h"

namespace drav::app {
namespace {

// Hours 0 and 12 both show as 12, told apart by AM and PM. Durations under a minute keep two
// decimals; from an hour on the seconds are cut, not rounded, so 7:59:59 stays "7 hr 59 min".
TEST(FrameHelpers, Formatters) {
  struct Case {
    std::string got;
    std::string want;
  };
  // The unit is chosen before rounding: 999,999 is below a million, so it is divided by 1000 and
  // 999.999 prints as "1000.0k". 1250 gives "1.2k" because 1.25 lies exactly between two results
  // and goes to the even digit.
  const Case cases[] = {
      {compact_count(0), "0"},
      {compact_count(999), "999"},
      {compact_count(1000), "1.0k"},
      {compact_count(1250), "1.2k"},
      {compact_count(999'999), "1000.0k"},
      {compact_count(1'000'000), "1.0M"},
      {compact_count(12'345'678), "12.3M"},
      {format_time_12h(0), "12:00 AM on 1/1/1970 UTC"},
      {format_time_12h(12 * 3600), "12:00 PM on 1/1/1970 UTC"},
      {format_time_12h(13 * 3600 + 5 * 60), "01:05 PM on 1/1/1970 UTC"},
      {format_time_12h(1'700'000'000), "10:13 PM on 11/14/2023 UTC"},
      {format_duration_text(0), "0.00 sec"},
      {format_duration_text(59), "59.00 sec"},
      {format_duration_text(61), "1 min 1 sec"},
      {format_duration_text(3599), "59 min 59 sec"},
      {format_duration_text(3600), "1 hr 0 min"},
      {format_duration_text(7 * 3600 + 59 * 60 + 59), "7 hr 59 min"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FrameHelpers, UrlOrigin) {
  struct Case {
    const char* url;
    std::optional<std::string> origin;
  };
  // An origin is the scheme, host and any port given, in lower case. User info ends at the last @,
  // so "x@y@Host" leaves "host". A file URL has an empty host but still an origin; text without a
  // scheme has none.
  const Case cases[] = {
      {"HTTPS://User:Pw@Example.COM:8443/path?q#f", "https://example.com:8443"},
      {"  http://a.b/c  ", "http://a.b"},
      {"http://x@y@Host?z", "http://host"},
      {"file:///etc/hosts", "file://"},
      {"example.com/path", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(url_origin(c.url), c.origin) << c.url;
  EXPECT_TRUE(same_url_origin("https://Example.com/a", "https://example.com/b?x"));
  EXPECT_FALSE(same_url_origin("https://example.com", "http://example.com"));
  // Two texts without an origin do not match, even when identical, so comparing the two optionals
  // alone would be wrong.
  EXPECT_FALSE(same_url_origin("nothing", "nothing"));
}

// The flag decides only where PDFs go. Extensions match in either case, and a path without one
// lands in rest.
TEST(FrameHelpers, SplitAttachablePaths) {
  const std::vector<std::string> paths = {"/a/shot.PNG", "/a/doc.PDF", "/a/notes.txt", "/a/x.jpeg",
                                          "/a/noext", "/a/anim.gif", "/a/pic.webp", "/a/p.jpg"};
  const AttachableSplit without = split_attachable_paths(paths, false);
  EXPECT_EQ(without.attachable,
            (std::vector<std::string>{"/a/shot.PNG", "/a/x.jpeg", "/a/anim.gif", "/a/pic.webp", "/a/p.jpg"}));
  EXPECT_EQ(without.rest, (std::vector<std::string>{"/a/doc.PDF", "/a/notes.txt", "/a/noext"}));
  const AttachableSplit with = split_attachable_paths(paths, true);
  // The PDF takes index 1, its place in the input after shot.PNG, rather than being added at the
  // end.
  EXPECT_EQ(with.attachable[1], "/a/doc.PDF");
  EXPECT_EQ(with.rest, (std::vector<std::string>{"/a/notes.txt", "/a/noext"}));
}

TEST(FrameHelpers, DroppedFilePathsComeFromTheFrameInput) {
  FrameInput in;
  in.on_drop({"/x/1.png", "", "/x/2.txt"});
  EXPECT_EQ(dropped_file_paths(in), (std::vector<std::string>{"/x/1.png", "/x/2.txt"}));
}

// A selection needs both ends, and they must differ. The pair comes back with the earlier end
// first, whichever of anchor and head it was; the first field decides before the others, so {1, 3,
// 9} precedes {2, 0, 5}.
TEST(FrameHelpers, OrderedSelection) {
  block_view::OutputSelection s;
  EXPECT_FALSE(ordered_selection(s));
  s.anchor = SelectionEnd{2, 0, 5};
  EXPECT_FALSE(ordered_selection(s));
  s.head = SelectionEnd{2, 0, 5};
  EXPECT_FALSE(ordered_selection(s));  // same point
  s.head = SelectionEnd{1, 3, 9};
  EXPECT_EQ(ordered_selection(s), (std::pair{SelectionEnd{1, 3, 9}, SelectionEnd{2, 0, 5}}));
  s.head = SelectionEnd{2, std::nullopt, 7};  // the command row sorts before the output
  EXPECT_EQ(ordered_selection(s), (std::pair{SelectionEnd{2, std::nullopt, 7}, SelectionEnd{2, 0, 5}}));
}

// Kind 1 comes before kind 0, and names within a kind compare without case: by bytes "Zed" would
// precede "abc". Places 2 and 3 hold "Alpha" and "alpha", whose order between themselves is not
// pinned here.
TEST(FrameHelpers, Orderings) {
  struct Entry {
    int kind;
    std::string name;
  };
  std::vector<Entry> entries = {{0, "beta"}, {1, "Zed"}, {0, "Alpha"}, {0, "alpha"}, {1, "abc"}, {0, "ALPHA2"}};
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return entry_order(a.kind, a.name, b.kind, b.name); });
  std::vector<std::string> names;
  for (const Entry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names[0], "abc");
  EXPECT_EQ(names[1], "Zed");
  EXPECT_EQ(names[4], "ALPHA2");
  EXPECT_EQ(names[5], "beta");
}

// Paths are compared by a key with outer blanks trimmed, backslashes turned to slashes, trailing
// slashes dropped and letters lowered, beyond ASCII too. A blank path matches nothing, not even
// another blank one, while a lone slash still counts as a folder.
TEST(FrameHelpers, SameFolder) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"", "", false},
      {"   ", "", false},
      {"/", "\\", true},
      {"C:\\Users\\Ann\\Proj", "c:/users/ann/proj/", true},
      {" /home/Ann/Proj// ", "/home/ann/proj", true},
      {"/home/ann/proj", "/home/ann/proj2", false},
      {"/tmp/ÄBC", "/tmp/äbc", true},
  };
  for (const Case& c : cases) EXPECT_EQ(same_folder(c.a, c.b), c.same) << c.a << " | " << c.b;
  EXPECT_EQ(normalize_folder_key("  C:\\Work\\\\ "), "c:/work");
}

// Only one claim can be held at a time. The closing release hands it back, so that a later claim
// in this process can succeed.
TEST(FrameHelpers, TeamRefreshClaim) {
  EXPECT_TRUE(try_claim_team_refresh());
  EXPECT_FALSE(try_claim_team_refresh());
  release_team_refresh();
  EXPECT_TRUE(try_claim_team_refresh());
  release_team_refresh();
}

// The flag is written through what frame_running_flag() returns, and naming a phase afterwards
// must leave it at 1.
TEST(FrameHelpers, FrameMarkers) {
  frame_running_flag() = 1;
  set_frame_phase_name("central_panel");
  EXPECT_EQ(frame_phase_name(), "central_panel");
  EXPECT_EQ(frame_running_flag(), 1);
}

}  // namespace
}  // namespace drav::app
