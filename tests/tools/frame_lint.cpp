// Reads one relay message from a file and prints "ok <kind>" or "unreadable: <error>".
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "agent/relay_client/wire/server_frame.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frame-lint FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "frame-lint: cannot read %s\n", argv[1]);
    return 2;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // Golden files end with a line feed, which is white space after the value.
  auto frame = drav::relay::ServerFrame::deserialize(text);
  if (frame) {
    std::cout << "ok " << drav::relay::frame_kind_name(frame->kind()) << "\n";
  } else {
    std::cout << "unreadable: " << frame.error().text() << "\n";
  }
  return 0;
}
