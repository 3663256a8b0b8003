// Appends user messages to a journal through the real writer until killed; prints "open" once
// the journal is open.
#include <cstdio>
#include <string>

#include "agent/relay_client/session_journal.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: journal-append PATH\n");
    return 2;
  }
  drav::relay::SessionJournal journal{std::filesystem::path(argv[1])};
  journal.ensure_open();
  if (journal.health() != drav::relay::JournalHealth::Healthy) return 1;
  std::printf("open\n");
  std::fflush(stdout);
  std::string text(200, 'x');
  for (std::uint64_t i = 0;; ++i) {
    if (!journal.append(drav::relay::se::UserMessage{text + std::to_string(i)}, drav::relay::surface_op::Append{}))
      return 1;
  }
}
