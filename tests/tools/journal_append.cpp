// Appends user messages to a journal through the real writer until killed; prints "open" once
// the journal is open. With --big SEED the messages are 4,000-20,000 bytes of mixed 1-4-byte
// characters and every acknowledged append is printed as "ack SEQ", so a parent that kills this
// program can tell which lines the writer had finished.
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
  bool big = argc == 4 && std::strcmp(argv[2], "--big") == 0;
  if (argc != 2 && !big) {
    std::fprintf(stderr, "usage: journal-append PATH [--big SEED]\n");
    return 2;
  }
  drav::relay::SessionJournal journal{std::filesystem::path(argv[1])};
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
