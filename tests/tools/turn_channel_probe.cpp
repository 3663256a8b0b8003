// Opens a turn channel, waits for a little traffic, closes it and prints what happened.
// turn-channel-probe URL [--token T] [--wait-ms N] [--send JSON-FRAME-KIND]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "agent/relay_client/channel/turn_channel.h"

using namespace drav::relay;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: turn-channel-probe URL [--token T] [--wait-ms N]\n");
    return 2;
  }
  // Flushes after each output, so a caller reading through a pipe sees frames as they arrive, not
  // at exit.
  std::cout << std::unitbuf;
  std::string url = argv[1];
  std::optional<std::string> token;
  int wait_ms = 1500;
  // Options are read as name and value pairs; pairs with other names are passed over, as is a last
  // name with no value.
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--token")) token = argv[i + 1];
    else if (!std::strcmp(argv[i], "--wait-ms")) wait_ms = std::atoi(argv[i + 1]);
  }
  auto ch = connect_turn_channel(url, token, ChannelTimeouts{});
  if (!ch) {
    // A refusal carries a status to print; the other kinds are described by their text.
    std::cout << "error=" << turn_channel_error_kind_name(ch.error().kind);
    if (ch.error().kind == TurnChannelError::Kind::Refused) std::cout << " status=" << ch.error().status;
    else std::cout << " text=" << ch.error().text;
    std::cout << "\n";
    return 1;
  }
  std::cout << "relay_protocol=" << (ch->relay_protocol ? std::to_string(*ch->relay_protocol) : "none") << "\n";
  // One deadline for the whole loop, not restarted by traffic: with the default of 1500 ms, a
  // steady stream of frames does not extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    // Only an empty result ends the loop. A closed or dead channel arrives as an item, is printed,
    // and the next receive decides.
    auto item = ch->inbound.recv_deadline(deadline);
    if (!item) break;
    if (auto* f = std::get_if<ServerFrame>(&*item)) {
      std::cout << "frame " << frame_kind_name(f->kind());
      // The fake relay echoes what it received as a notice (a pong, for instance).
      if (auto* st = std::get_if<Status>(f)) {
        if (auto* n = std::get_if<status::Notice>(st)) std::cout << " notice=" << n->message;
      }
      std::cout << "\n";
    }
    else if (std::holds_alternative<inbound::Unreadable>(*item)) std::cout << "unreadable\n";
    else if (std::holds_alternative<inbound::Closed>(*item)) std::cout << "closed\n";
    else std::cout << "relay_dead\n";
  }
  // The counts come from the join, so they are printed last, and only if it returns them. The
  // status is 0 once the channel had opened, whatever came after.
  auto stats = ch->close_and_join();
  if (stats) {
    std::cout << "pongs=" << stats->pongs << "\n";
    std::cout << "close_reason=" << stats->close_reason << " frames_out=" << stats->frames_out
              << " frames_in=" << stats->frames_in << "\n";
  }
  return 0;
}
