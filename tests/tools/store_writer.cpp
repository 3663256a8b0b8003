// A child that saves one conversation and queues its checkpoints in a loop, for the tests that
// kill it at random moments and then reopen what it left.
//   store-writer <account key> loop   full saves among the checkpoints, until killed
//   store-writer <account key> turn   one save, then only checkpoints (a turn that never ends)
//   store-writer <account key> close  a save, a checkpoint, a last save, and a normal exit
//   store-writer <account key> start  the store's start only (its hooks, the data folder), then exit
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "agent/agent_session.h"
#include "agent/saved/checkpoint.h"
#include "agent/saved/conversation_store.h"
#include "agent/session/save_hook.h"
#include "settings/data_dirs.h"

#include "../support/writer_forks.h"

namespace {

using namespace drav;
using namespace drav::agent;

void checkpoint(AgentSession& s, const std::string& key) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  queue_checkpoint_save(*s.conversation_file,
                        Checkpoint::make(conversation_snapshot(s, key, std::uint64_t(now.count())), s.history));
}

void step(AgentSession& s, int i) {
  relay::stored::WireMsg m;
  m.role = i % 2 ? "assistant" : "user";
  m.content = "message " + std::to_string(i) + std::string(std::size_t(i % 97) * 40, 'x');
  s.history.push_back(m);
  s.push_item(i % 2 ? ChatItem::notice(m.content) : ChatItem::user(m.content));
}

}  // namespace

int main(int argc, char** argv) {
  drav::test::serve_writer_forks(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: store-writer <key> loop|turn|close|start\n");
    return 2;
  }
  const std::string key = argv[1], mode = argv[2];
  if (mode == "start") {
    install_conversation_store_hooks();
    (void)settings::user_data_root();
    return 0;
  }
  settings::set_current_account_key(key);
  AgentSession s = AgentSession::make(settings::user_data_root(), std::nullopt, 1);
  s.title = "Store writer";
  s.created = 1700000000;
  s.push_item(ChatItem::user("start"));
  s.save_conversation();
  if (!s.conversation_file) return 1;
  std::printf("%s\n", s.conversation_file->c_str());
  std::fflush(stdout);
  // A caller waiting to kill this writer among its saves learns that the first is in.
  if (const char* fd = std::getenv("ATOMIC_WRITE_READY_FD")) {
    const int n = std::atoi(fd);
    (void)::write(n, "r", 1);
    ::close(n);
  }
  if (mode == "close") {
    step(s, 1);
    checkpoint(s, key);
    flush_checkpoints(std::chrono::seconds(2));
    step(s, 2);
    s.save_conversation();
    flush_checkpoints(std::chrono::milliseconds(500));
    return 0;
  }
  for (int i = 1;; ++i) {
    step(s, i);
    checkpoint(s, key);
    if (mode == "loop" && i % 7 == 0) s.save_conversation();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}
