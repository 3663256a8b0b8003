/*
 * Writes known content to a temporary directory, reads it back whole, in chunks or as UTF-8 text,
 * and compares both the bytes and the kind of each error. Sizes sit around the chunk boundary, and
 * other cases cover files that report no size, links, and paths that are not regular files. Reads
 * that could block on a FIFO run on another thread with a time limit, so a blocked reader shows up
 * as a failed test.
 */
#include "drav/core/file_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <random>

#include "support/temp_home.h"

namespace drav::core {
namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& p, const std::string& bytes) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the caller reads it.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string random_bytes(std::size_t n, unsigned seed) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

TEST(CoreFileRead, EveryByteOfARegularFile) {
  test::TempDir dir;
  const fs::path file = dir / "f.bin";
  // Around the reader's 64 KiB chunk, and bytes that are neither text nor UTF-8.
  for (std::size_t n : {0u, 1u, 65535u, 65536u, 65537u, 300001u}) {
    SCOPED_TRACE(n);
    const std::string bytes = random_bytes(n, static_cast<unsigned>(n));
    write_bytes(file, bytes);
    auto whole = read_whole_file(file);
    ASSERT_TRUE(whole.has_value()) << whole.error().message;
    EXPECT_EQ(*whole, bytes);

    std::string joined;
    std::size_t empty_chunks = 0;
    auto facts = read_file_chunks(file, [&](std::span<const char> chunk) {
      if (chunk.empty()) ++empty_chunks;
      joined.append(chunk.data(), chunk.size());
    });
    ASSERT_TRUE(facts.has_value()) << facts.error().message;
    EXPECT_EQ(joined, bytes);
    // An empty file must yield no chunk at all, not one empty chunk; with n = 0 this is the check
    // that tells the two apart.
    EXPECT_EQ(empty_chunks, 0u);
    EXPECT_EQ(facts->size, n);
  }
}

TEST(CoreFileRead, ChunksReportTheFilesTimes) {
  test::TempDir dir;
  const fs::path file = dir / "t";
  write_bytes(file, "abc");
  // The first entry sets the access time and the second the modification time. They differ so that
  // a mix-up of the two would show.
  const timespec times[2] = {{1700000000, 5}, {1700000123, 456789012}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  auto facts = read_file_chunks(file, [](std::span<const char>) {});
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->mtime_sec, 1700000123);
  EXPECT_EQ(facts->mtime_nsec, 456789012u);
  EXPECT_EQ(facts->size, 3u);
}

TEST(CoreFileRead, FilesThatClaimNoSizeAreReadToTheEnd) {
  // /proc reports 0 bytes for its files; their content is still there.
  auto status = read_whole_file("/proc/self/status");
  ASSERT_TRUE(status.has_value()) << status.error().message;
  EXPECT_TRUE(status->starts_with("Name:\t")) << *status;
  // The newline in front keeps "PPid:" from matching, and the one behind keeps process 12 from
  // matching 123.
  EXPECT_NE(status->find("\nPid:\t" + std::to_string(::getpid()) + "\n"), std::string::npos);
}

TEST(CoreFileRead, WhatIsNotARegularFileIsRefusedAtOnce) {
  test::TempDir dir;
  const fs::path fifo = dir / "fifo";
  // The FIFO has no writer, so a plain blocking open for reading would wait for one.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    fs::path path;
    IoKind kind;
    std::string message;
  };
  const Case cases[] = {
      {fifo, IoKind::InvalidInput, fifo.string() + " is not a regular file"},
      {"/dev/zero", IoKind::InvalidInput, "/dev/zero is not a regular file"},
      {"/dev/null", IoKind::InvalidInput, "/dev/null is not a regular file"},
      {dir.path(), IoKind::IsADirectory, "read " + dir.path().string() + ": Is a directory"},
      {dir / "missing", IoKind::NotFound, "open " + (dir / "missing").string() + ": No such file or directory"},
      {dir / "missing" / "below", IoKind::NotFound,
       "open " + (dir / "missing" / "below").string() + ": No such file or directory"},
  };
  // Runs `read` off this thread; a reader stuck in the FIFO's open is let go by a writer end,
  // so the test fails instead of hanging.
  auto without_waiting = [&](auto read) {
    auto reading = std::async(std::launch::async, read);
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // With O_NONBLOCK, opening the write end fails at once when no reader is there, so this
      // rescue cannot block either. When a reader is waiting, the open lets it go on, and the
      // close gives it end of file.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      ADD_FAILURE() << "the read waited";
    }
    // Waits for the task to end, so the references it captured stay valid for as long as it runs.
    return reading.get();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = without_waiting([&] { return read_whole_file(c.path); });
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, c.kind);
    EXPECT_EQ(got.error().message, c.message);

    bool called = false;
    // The callback must not run for a refused path: no bytes may be handed out before the error is
    // known.
    auto chunks = without_waiting([&] { return read_file_chunks(c.path, [&](std::span<const char>) { called = true; }); });
    ASSERT_FALSE(chunks.has_value());
    EXPECT_EQ(chunks.error().kind, c.kind);
    EXPECT_FALSE(called);
  }
}

TEST(CoreFileRead, AFileBehindALinkIsRead) {
  test::TempDir dir;
  write_bytes(dir / "target", "through the link");
  fs::create_symlink(dir / "target", dir / "link");
  EXPECT_EQ(read_whole_file(dir / "link").value_or(""), "through the link");
}

TEST(CoreFileRead, Utf8ReaderRefusesOtherBytes) {
  test::TempDir dir;
  struct Case {
    const char* bytes;
    bool reads;
  };
  // The accepted strings include a two-byte and a four-byte sequence. The refused ones are a byte
  // that UTF-8 never uses, a lead byte with nothing after it, and an encoded surrogate. None holds
  // a zero byte, which would cut the C string short.
  for (const Case& c : {Case{"", true}, Case{"plain", true}, Case{"caf\xC3\xA9 \xF0\x9F\x99\x82", true},
                        Case{"\xFF", false}, Case{"half \xC3", false}, Case{"\xED\xA0\x80 surrogate", false}}) {
    SCOPED_TRACE(c.bytes);
    write_bytes(dir / "t.txt", c.bytes);
    auto got = read_utf8_file(dir / "t.txt");
    ASSERT_EQ(got.has_value(), c.reads);
    if (got) {
      EXPECT_EQ(*got, c.bytes);
    } else {
      EXPECT_EQ(got.error().kind, IoKind::InvalidData);
    }
  }
  auto missing = read_utf8_file(dir / "none");
  ASSERT_FALSE(missing.has_value());
  // A file that cannot be opened keeps its own error kind and is not reported as bad text.
  EXPECT_EQ(missing.error().kind, IoKind::NotFound);
}

}  // namespace
}  // namespace drav::core
