/*
 * Checks how a tool result too large for the model's context is shortened while its full text goes
 * to a file under the conversation's "evicted" folder. cap_tool_result keeps a head and a tail
 * around a marker and adds a note naming the file; cap_tool_result_compact keeps a head only and
 * returns nothing when the result should stay whole. The fixture gives each test a temporary home,
 * so the expected strings can be built from real paths and compared byte for byte.
 */
#include "agent/relay_client/tools/result_cap.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "drav/core/utf8.h"
#include "settings/data_dirs.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::relay;
namespace fs = std::filesystem;

const std::string kMarker = "\n\xE2\x80\xA6[output truncated to fit context]\n";

// Starts with its own newline, so the expected strings below join it straight onto the tail. The
// path is part of the text, which ties each comparison to the exact spill file.
std::string note_for(const fs::path& p) {
  return "\n[full output spilled to disk: " + p.string() + " \xE2\x80\x94 use read_file to view it all]";
}

using drav::test::slurp;

// Text of exactly n bytes whose bytes differ by position, so a wrong cut shows.
std::string text_of(std::size_t n) {
  std::string s;
  s.reserve(n);
  // The step of 7 shares no factor with 26, so each run of 26 bytes uses every letter, and i / 26
  // shifts the next run by one. The pattern repeats only after 676 bytes.
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

class ResultCap : public drav::test::TempHomeTest {
 protected:
  // The tests pass the conversation id "c/1"; its slash becomes an underscore, so the id cannot
  // add a folder level.
  fs::path spill_dir() const { return settings::account_conversations_dir() / "evicted" / "c_1"; }
};

TEST_F(ResultCap, TheDefaultCapKeepsAtMost16000Bytes) {
  const std::string exact = text_of(16'000);
  EXPECT_EQ(cap_tool_result(exact, "c/1", "t.1", "call:1"), exact);
  EXPECT_FALSE(fs::exists(spill_dir()));

  // One byte over the cap drops just byte 8,000: the head is bytes 0 to 7,999 and the tail starts
  // at 16,001 - 8,000 = 8,001. The marker and note come on top of the 16,000 kept bytes.
  const std::string over = text_of(16'001);
  const std::string got = cap_tool_result(over, "c/1", "t.1", "call:1");
  const fs::path file = spill_dir() / "t_1-call_1.txt";
  EXPECT_EQ(got, over.substr(0, 8000) + kMarker + over.substr(16'001 - 8000) + note_for(file));
  EXPECT_EQ(slurp(file), over);

  // A later spill of the same call replaces the file.
  const std::string again = text_of(20'000);
  (void)cap_tool_result(again, "c/1", "t.1", "call:1");
  EXPECT_EQ(slurp(file), again);
}

TEST_F(ResultCap, CutsFallOnCharacterBoundaries) {
  // A three-byte character over bytes 7,999 to 8,001, and another across the tail's start.
  std::string text = std::string(7999, 'h') + "\xE2\x82\xAC" + std::string(10'000, 'm');
  const std::size_t tail_start = text.size() - 8000;
  // The text has 7,999 + 3 + 10,000 = 18,002 bytes, so the tail would start at 10,002. The
  // character now fills 10,001 to 10,003, which puts that start on its second byte; the tail must
  // move on to 10,004, and the head back to 7,999.
  text.replace(tail_start - 1, 3, "\xE2\x82\xAC");
  ASSERT_EQ(text.size(), 18'002u);
  const std::string got = truncate_to_context(text);
  EXPECT_EQ(got, std::string(7999, 'h') + kMarker + text.substr(tail_start + 2));
  EXPECT_TRUE(core::is_valid_utf8(got));
}

TEST_F(ResultCap, ACompactedResultKeepsAHeadAndTheOmittedNote) {
  // An absent result means "leave it whole". The limit depends on the tool: grep passes at exactly
  // 50,000 bytes, and read_file is left alone even at 60,000.
  EXPECT_FALSE(cap_tool_result_compact("grep", text_of(50'000), "c/1", "t", "k"));
  EXPECT_FALSE(cap_tool_result_compact("read_file", text_of(60'000), "c/1", "t", "k"));
  EXPECT_FALSE(fs::exists(spill_dir()));

  const std::string big = text_of(60'000);
  auto got = cap_tool_result_compact("grep", big, "c/1", "t", "k");
  ASSERT_TRUE(got);
  const fs::path file = spill_dir() / "t-k.txt";
  const std::string note = "(Omitted 60000 bytes. Full formatted result stored at: " + file.string() +
                           ". Use read_file with offset/limit, or grep this path to search within it.)" + note_for(file);
  // Head, one newline and note together come to exactly 50,000 bytes, hence 49,999 less the note.
  // The note's "Omitted" figure is the size of the full text, not of the part cut away.
  const std::size_t head = 49'999 - note.size();
  EXPECT_EQ(*got, big.substr(0, head) + "\n" + note);
  EXPECT_LE(got->size(), 50'000u);
  EXPECT_EQ(slurp(file), big);
}

TEST_F(ResultCap, AnEmptyTurnIdNamesTheFileAfterTheCall) {
  const std::string big = text_of(17'000);
  // The empty conversation id falls back to the folder "session", and the empty turn id drops its
  // dash as well.
  const std::string got = cap_tool_result(big, "", "", "call-9");
  const fs::path file = settings::account_conversations_dir() / "evicted" / "session" / "call-9.txt";
  EXPECT_TRUE(got.ends_with(note_for(file)));
  EXPECT_EQ(slurp(file), big);
}

TEST_F(ResultCap, AnUncreatableFolderStillTruncates) {
  const fs::path conversations = settings::account_conversations_dir();
  fs::remove_all(conversations / "evicted");
  drav::test::touch_file(conversations / "evicted");  // a file where the folder would be
  const std::string big = text_of(17'000);
  EXPECT_EQ(cap_tool_result(big, "c/1", "t", "k"), big.substr(0, 8000) + kMarker + big.substr(9000));
  EXPECT_FALSE(spill_note("c/1", "t", "k", big));
  EXPECT_FALSE(cap_tool_result_compact("grep", text_of(60'000), "c/1", "t", "k"));  // left whole
}

TEST_F(ResultCap, ALookalikeNoteInToolTextIsStillCapped) {
  const std::string fake = note_for("/elsewhere/x.txt");
  // A megabyte ending in a note, and a long single line ending in one.
  const std::string texts[] = {text_of(1'000'000) + fake, "[full output spilled to disk: " + text_of(40'000) +
                                                              " \xE2\x80\x94 use read_file to view it all]"};
  int n = 0;
  for (const auto& text : texts) {
    SCOPED_TRACE(n);
    const std::string id = "k" + std::to_string(n++);
    // Without the last argument a note at the end of the text counts as ordinary bytes: it is cut
    // and spilled with the rest, and a second, real note follows it.
    const std::string got = cap_tool_result(text, "c/1", "t", id);
    const fs::path file = spill_dir() / ("t-" + id + ".txt");
    EXPECT_EQ(got, text.substr(0, 8000) + kMarker + text.substr(text.size() - 8000) + note_for(file));
    EXPECT_EQ(slurp(file), text);
    EXPECT_EQ(truncate_to_context(text), text.substr(0, 8000) + kMarker + text.substr(text.size() - 8000));
  }
}

TEST_F(ResultCap, TheDesktopsOwnNoteSurvivesAndIsNotSpilledAgain) {
  const std::string note = note_for("/spills/run.txt");
  const std::string body = text_of(30'000);
  const std::string text = body + note;
  const std::string got = cap_tool_result(text, "c/1", "t", "k", true);
  // With the flag set, the cut is measured on the body alone and the existing note is put back
  // whole.
  EXPECT_EQ(got, body.substr(0, 8000) + kMarker + body.substr(body.size() - 8000) + note);
  EXPECT_FALSE(fs::exists(spill_dir()));
  // A short body before the note is returned as it is.
  const std::string shortish = text_of(15'000) + note;
  EXPECT_EQ(truncate_to_context(shortish, true), shortish);
  EXPECT_FALSE(cap_tool_result_compact("grep", text_of(60'000) + note, "c/1", "t", "k", true));
}

TEST(ResultCapNotes, FindingANoteThatEndsTheText) {
  const std::string note = "[full output spilled to disk: /a/b.txt \xE2\x80\x94 use read_file to view it all]";
  struct Case {
    std::string text;
    // Where the note begins, counting the newline before its bracket as part of it; "out\n" and
    // "out" therefore both give 3.
    std::optional<std::size_t> at;
  };
  const Case cases[] = {
      {"out\n" + note, 3},
      {"out" + note, 3},
      {note, 0},
      {"out\n" + note + "\n", std::nullopt},
      {"[full output spilled to disk: /a\nb.txt \xE2\x80\x94 use read_file to view it all]", std::nullopt},
      {"x \xE2\x80\x94 use read_file to view it all]", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_spill_note(c.text), c.at) << c.text;
}

TEST(ResultCapNames, FileSafeIdsAndTheEvictedFolder) {
  EXPECT_EQ(file_safe_id("a-B9_c.d/\xC3\xA9"), "a-B9_c_d__");  // one mark per character
  EXPECT_EQ(file_safe_id(""), "");
}

}  // namespace
