// Appends user messages to a journal through the real writer until killed; prints "open" once
// the journal is open. With --big SEED the messages are 4,000-20,000 bytes of mixed 1-4-byte
// characters and every acknowledged append is printed as "ack SEQ", so a parent that kills this
// program can tell which lines the writer had finished. With --pieces after the seed, the
// writer's own write goes out in pieces with a pause between, as a kill can cut a write between
// pages: most kills then land inside a line.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "agent/relay_client/journal/session_journal.h"

namespace {

std::string mixed_text(std::mt19937& rng) {
  static const char* const kChars[] = {"a", "z", "7", " ", "\xC3\xA9", "\xD0\x96", "\xE2\x82\xAC", "\xE6\x97\xA5",
                                       "\xF0\x9F\x98\x80", "\xF0\x90\x8D\x88"};
  std::size_t want = std::uniform_int_distribution<std::size_t>(4000, 20000)(rng);
  std::string s;
  s.reserve(want + 4);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(kChars)) - 1);
  while (s.size() < want) s += kChars[pick(rng)];
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const bool big = (argc == 4 || argc == 5) && std::strcmp(argv[2], "--big") == 0;
  const bool pieces = big && argc == 5 && std::strcmp(argv[4], "--pieces") == 0;
  if ((argc != 2 && !big) || (argc == 5 && !pieces)) {
    std::fprintf(stderr, "usage: journal-append PATH [--big SEED [--pieces]]\n");
    return 2;
  }
  auto ops = drav::relay::JournalFileOps::real();
  if (pieces)
    ops.write_all = [whole = ops.write_all](int fd, std::string_view bytes) {
      constexpr std::size_t kPiece = 1000;
      for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        if (at > 0) ::usleep(100);
        if (int r = whole(fd, bytes.substr(at, std::min(kPiece, bytes.size() - at))); r != 0) return r;
      }
      return 0;
    };
  drav::relay::SessionJournal journal{std::filesystem::path(argv[1]), nullptr, std::move(ops)};
  journal.ensure_open();
  if (journal.health() != drav::relay::JournalHealth::Healthy) return 1;
  std::printf("open\n");
  std::fflush(stdout);
  if (big) {
    std::mt19937 rng(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    for (;;) {
      if (!journal.append(drav::relay::se::UserMessage{mixed_text(rng)}, drav::relay::surface_op::Append{})) return 1;
      std::printf("ack %llu\n", static_cast<unsigned long long>(journal.writer()->lines.back().seq));
      std::fflush(stdout);
    }
  }
  std::string text(200, 'x');
  for (std::uint64_t i = 0;; ++i) {
    if (!journal.append(drav::relay::se::UserMessage{text + std::to_string(i)}, drav::relay::surface_op::Append{}))
      return 1;
  }
}
