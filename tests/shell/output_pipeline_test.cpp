/*
 * Checks the two steps between raw bytes and the receiver of output: lossy UTF-8 decoding, which
 * carries an unfinished character to the next read, and sending, which gathers text in
 * PendingOutput while the channel is full. The decoder is compared with a table, with Python and
 * with itself at other chunk sizes. FakeSender plays a bounded channel whose room the test
 * controls with take and disconnect, so full and closed channels can be produced at will.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "drav/shell/output_pipeline.h"

using namespace drav::shell;

namespace {

// One carry runs through all the chunks, as it would across reads. An unfinished character at the
// very end stays in carry and is missing from the result. The chunk size must not be 0, or the
// loop would not advance.
std::string decode_all(std::string_view bytes, std::size_t chunk) {
  std::string carry;
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += chunk) out += decode_utf8_lossy_chunk(carry, bytes.substr(i, chunk));
  return out;
}

TEST(OutputPipelineUtf8Lossy, Table) {
  const std::string R = "\xef\xbf\xbd";
  // Each byte that cannot continue a sequence starts anew, so the number of replacements depends
  // on where the sequence breaks. \xe2\x82 is a proper prefix and gives one; \xe0\x80 gives two,
  // because E0 needs a second byte of at least A0. In the same way ED A0 80 gives three and F4 90
  // 80 80 gives four. The literal "ab\xff" "cd" is split because c and d would otherwise be read
  // as hex digits.
  struct {
    const char* name;
    std::string bytes, text, carry;
  } cases[] = {
      {"ascii", "hello", "hello", ""},
      {"valid multibyte", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac", ""},
      {"lone 0xFF in the middle", "ab\xff" "cd", "ab" + R + "cd", ""},
      {"incomplete at the end stays", "ab\xe2\x82", "ab", "\xe2\x82"},
      {"first byte of four", "\xf0", "", "\xf0"},
      {"broken sequence then ascii", "\xe2\x82x", R + "x", ""},
      {"invalid second byte is its own start", "\xe0\x80", R + R, ""},
      {"surrogates", "\xed\xa0\x80", R + R + R, ""},
      {"overlong", "\xc0\xaf", R + R, ""},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", R + R + R + R, ""},
      {"empty", "", "", ""},
  };
  for (auto& c : cases) {
    std::string carry;
    EXPECT_EQ(decode_utf8_lossy_chunk(carry, c.bytes), c.text) << c.name;
    EXPECT_EQ(carry, c.carry) << c.name;
  }
}

TEST(OutputPipelineUtf8Lossy, FourByteCharacterSplitOnePlusThree) {
  std::string carry;
  EXPECT_EQ(decode_utf8_lossy_chunk(carry, "\xf0"), "");
  EXPECT_EQ(decode_utf8_lossy_chunk(carry, "\x9f\x98\x80!"), "\xf0\x9f\x98\x80!");
  EXPECT_TRUE(carry.empty());
  // A carried prefix that the next read breaks becomes one replacement.
  EXPECT_EQ(decode_utf8_lossy_chunk(carry, "\xf0\x9f"), "");
  EXPECT_EQ(decode_utf8_lossy_chunk(carry, "A"), "\xef\xbf\xbd" "A");
}

// Python's decoder with errors='replace' follows the same maximal-subpart rule.
TEST(OutputPipelineUtf8Lossy, MatchesPythonOnRandomBytesAtEverySplit) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  // A fixed seed gives the same inputs on each run, so a reported input number can be looked at
  // again.
  std::mt19937 rng(7);
  // Lead bytes, continuation bytes at the edges of their allowed ranges, and invalid bytes.
  // Drawing from this small set yields many nearly valid sequences, which evenly random bytes
  // would seldom form.
  const std::vector<std::uint8_t> alphabet = {'a', 0x80, 0x9F, 0xA0, 0xBF, 0xC2, 0xC0, 0xDF, 0xE0, 0xE1,
                                              0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF, 0x90, 0x8F, '\n'};
  auto dir = std::filesystem::temp_directory_path() / ("drav-lossy-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> inputs;
  for (int i = 0; i < 200; ++i) {
    std::string s;
    int len = 1 + static_cast<int>(rng() % 24);
    for (int k = 0; k < len; ++k) s.push_back(static_cast<char>(alphabet[rng() % alphabet.size()]));
    inputs.push_back(s);
    std::ofstream(dir / std::to_string(i), std::ios::binary) << s;
  }
  // One Python process converts all 200 files, writing its answer for file 7 to 7.out.
  std::string cmd = "/usr/bin/python3 -c \"import sys,pathlib\nd=pathlib.Path(sys.argv[1])\nfor i in range(200):\n"
                    "  (d/(str(i)+'.out')).write_bytes((d/str(i)).read_bytes().decode('utf-8','replace').encode())\" " +
                    dir.string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(dir / (std::to_string(i) + ".out"), std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(in)), {});
    const std::string& bytes = inputs[i];
    // Cuts at 0 and at the full length are included, so an empty first or second read is covered
    // too.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      std::string carry;
      std::string got = decode_utf8_lossy_chunk(carry, std::string_view(bytes).substr(0, cut));
      got += decode_utf8_lossy_chunk(carry, std::string_view(bytes).substr(cut));
      // An incomplete tail left at the end of output is dropped without a replacement;
      // Python replaces it, so finish with a byte that breaks it.
      got += decode_utf8_lossy_chunk(carry, "\n");
      std::string want = expected + "\n";
      ASSERT_EQ(got, want) << "input " << i << " cut " << cut;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(OutputPipelineUtf8Lossy, ChunkSizesAgree) {
  std::string bytes;
  // One unit is 11 bytes: characters of 1, 2, 3 and 4 bytes and an invalid one. Chunks of 2, 3 and
  // 5 share no factor with 11, so over 300 units the cuts fall at every offset within the unit.
  for (int i = 0; i < 300; ++i) bytes += "x\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xff";
  const std::string whole = decode_all(bytes, bytes.size());
  for (std::size_t chunk : {1u, 2u, 3u, 5u, 4096u}) EXPECT_EQ(decode_all(bytes, chunk), whole) << chunk;
}

// A channel of capacity `capacity` that the test drains by hand.
class FakeSender {
 public:
  explicit FakeSender(std::size_t capacity) : capacity_(capacity) {}

  // Takes the text by reference and moves it out only on Sent. On Full or Disconnected the caller
  // still has it, which lets it remain pending. A closed channel is reported as such even when it
  // is also full.
  TrySend try_send_output(std::string& text) {
    std::lock_guard lock(mu_);
    if (gone_) return TrySend::Disconnected;
    if (queue_.size() >= capacity_) return TrySend::Full;
    queue_.push_back(std::move(text));
    cv_.notify_all();
    return TrySend::Sent;
  }
  bool send_output_blocking(std::string text) {
    std::unique_lock lock(mu_);
    // Waits for room or for disconnect; without the second condition a sender blocked on a full
    // queue would hang once the receiver is gone.
    cv_.wait(lock, [&] { return gone_ || queue_.size() < capacity_; });
    if (gone_) return false;
    queue_.push_back(std::move(text));
    // Waiting takers and senders share one condition variable, so everyone is woken and rechecks
    // its own condition.
    cv_.notify_all();
    return true;
  }
  std::optional<std::string> take() {
    std::lock_guard lock(mu_);
    if (queue_.empty()) return std::nullopt;
    std::string s = std::move(queue_.front());
    queue_.pop_front();
    cv_.notify_all();
    return s;
  }
  // Blocks without a limit until a message comes, for tests where another thread does the sending.
  std::string take_wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !queue_.empty(); });
    std::string s = std::move(queue_.front());
    queue_.pop_front();
    cv_.notify_all();
    return s;
  }
  void disconnect() {
    std::lock_guard lock(mu_);
    gone_ = true;
    cv_.notify_all();
  }
  std::size_t size() {
    std::lock_guard lock(mu_);
    return queue_.size();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> queue_;
  std::size_t capacity_;
  bool gone_ = false;
};
// Fails at compile time if the fake no longer fits the interface expected of a sender.
static_assert(OutputSender<FakeSender>);

TEST(OutputPipelinePendingOutput, EachReadIsItsOwnMessageWhileThereIsRoom) {
  FakeSender sender(256);
  PendingOutput pending;
  EXPECT_TRUE(send_output(pending, sender, "one"));
  EXPECT_TRUE(send_output(pending, sender, "two"));
  EXPECT_EQ(sender.take(), "one");
  EXPECT_EQ(sender.take(), "two");
  EXPECT_TRUE(pending.text.empty());
}

TEST(OutputPipelinePendingOutput, FullChannelCollectsTextThenSendsItInOneMessage) {
  FakeSender sender(1);
  PendingOutput pending;
  EXPECT_TRUE(send_output(pending, sender, "a"));
  EXPECT_TRUE(send_output(pending, sender, "b"));
  EXPECT_TRUE(send_output(pending, sender, "c"));
  EXPECT_EQ(pending.text, "bc");
  EXPECT_EQ(sender.take(), "a");
  // New text joins the pending text before the send, so "d" goes out behind "bc" in a single
  // message and the order holds.
  EXPECT_TRUE(send_output(pending, sender, "d"));
  EXPECT_EQ(sender.take(), "bcd");
  EXPECT_TRUE(pending.text.empty());
}

TEST(OutputPipelinePendingOutput, OverflowKeepsTheNewestHalfAndReportsTheDroppedBytes) {
  FakeSender sender(1);
  std::string dummy = "x";
  // Fills the only slot. The argument has to be a named string, because try_send_output takes a
  // non-const reference.
  ASSERT_EQ(sender.try_send_output(dummy), TrySend::Sent);
  PendingOutput pending;
  pending.text.assign(999'000, 'a');
  // 999,000 + 4,000 makes 1,003,000 bytes. The newest 500,000 are kept, 496,000 a's and the 4,000
  // b's, and 503,000 are reported as dropped.
  EXPECT_TRUE(send_output(pending, sender, std::string(4'000, 'b')));
  const std::string notice =
      "\n\u2026[503000 bytes of output dropped \u2014 it arrived faster than Drav could draw it]\u2026\n";
  // The channel was still full: the notice waits in front of the kept 500,000 bytes.
  EXPECT_EQ(pending.dropped, 0u);
  ASSERT_EQ(pending.text.size(), notice.size() + 500'000);
  EXPECT_EQ(pending.text.substr(0, notice.size()), notice);
  EXPECT_EQ(pending.text.substr(notice.size(), 496'000), std::string(496'000, 'a'));
  sender.take();
  EXPECT_TRUE(send_output(pending, sender, "tail"));
  std::string msg = *sender.take();
  ASSERT_EQ(msg.substr(0, notice.size()), notice);
  EXPECT_EQ(msg.size(), notice.size() + 500'000 + 4);
  EXPECT_EQ(msg.substr(msg.size() - 8), "bbbbtail");
  EXPECT_EQ(pending.dropped, 0u);
  EXPECT_TRUE(pending.text.empty());
}

TEST(OutputPipelinePendingOutput, CutMovesForwardToACharacterBoundary) {
  PendingOutput pending;
  // 1,000,001 bytes of two-byte characters (plus one ASCII byte in front).
  std::string text = "x";
  for (int i = 0; i < 500'000; ++i) text += "\xc3\xa9";
  // Pushing alone writes no notice: the count stays in dropped, and adding it to the kept size
  // gives the full input size. The kept text has to start with a lead byte, here C3, and not in
  // the middle of a character.
  push_pending_output(pending, text);
  EXPECT_GE(pending.text.size(), 499'997u);
  EXPECT_LE(pending.text.size(), 500'000u);
  EXPECT_EQ(static_cast<unsigned char>(pending.text[0]), 0xC3u);
  EXPECT_EQ(pending.dropped + pending.text.size(), text.size());
}

TEST(OutputPipelinePendingOutput, NoticeStaysPendingWhenTheChannelIsStillFull) {
  FakeSender sender(1);
  std::string dummy = "x";
  sender.try_send_output(dummy);
  PendingOutput pending;
  pending.text.assign(1'000'000, 'a');
  // One byte over 1,000,000 is enough to cut: 500,000 are kept, so the notice says 500001.
  EXPECT_TRUE(send_output(pending, sender, "b"));  // cut, then the send finds the channel full
  EXPECT_EQ(pending.dropped, 0u);
  EXPECT_EQ(pending.text.rfind("\n\u2026[500001 bytes", 0), 0u);
}

TEST(OutputPipelinePendingOutput, GoneReceiverIsReported) {
  FakeSender sender(4);
  PendingOutput pending;
  sender.disconnect();
  EXPECT_FALSE(send_output(pending, sender, "a"));
  pending.text = "waiting";
  // The closed channel is reported as well when older text is already waiting.
  EXPECT_FALSE(send_output(pending, sender, "b"));
  // The final flush must return, not block, when nobody is left to receive.
  flush_output(pending, sender);  // ignored
}

TEST(OutputPipelinePendingOutput, FinalFlushWaitsForTheOwner) {
  FakeSender sender(1);
  PendingOutput pending;
  send_output(pending, sender, "first");
  send_output(pending, sender, "second");
  ASSERT_EQ(pending.text, "second");
  // The channel is still full, so the flush blocks until take_wait removes "first"; it needs its
  // own thread, or the test would wait on itself.
  std::thread reader([&] { flush_output(pending, sender); });
  EXPECT_EQ(sender.take_wait(), "first");
  EXPECT_EQ(sender.take_wait(), "second");
  reader.join();
  EXPECT_TRUE(pending.text.empty());
  flush_output(pending, sender);  // nothing pending: nothing sent
  EXPECT_EQ(sender.size(), 0u);
}

}  // namespace
