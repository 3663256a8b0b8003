// pty-run: runs a command line in a terminal session and prints its output chunks.
//   pty-run [--cols N] [--rows N] [--shell PATH] [--stall-ms N] [--drop-after-ms N] -- COMMAND
// Exits with the session's exit code; after --drop-after-ms the session is dropped and the
// tool exits 0.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "drav/shell/pty_session.h"

// Spawns the command in a session, then loops over its events, copying output to stdout until the
// exit event comes, the channel closes or the drop time passes. Usage errors return 2.
int main(int argc, char** argv) {
  unsigned cols = 80, rows = 24;
  long stall_ms = 0, drop_after_ms = -1;
  std::string command;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Captures i by reference and moves it onto the value, so the option loop does not read that
    // value as an option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "pty-run: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--cols") cols = static_cast<unsigned>(std::stoul(value()));
    else if (a == "--rows") rows = static_cast<unsigned>(std::stoul(value()));
    else if (a == "--shell") ::setenv("SHELL", value().c_str(), 1);
    else if (a == "--stall-ms") stall_ms = std::stol(value());
    else if (a == "--drop-after-ms") drop_after_ms = std::stol(value());
    else if (a == "--") {
      // Everything after "--" is joined with single spaces into one command line, so the arguments
      // echo and "a b" become: echo a b.
      for (int k = i + 1; k < argc; ++k) command += (k > i + 1 ? " " : "") + std::string(argv[k]);
      break;
    } else {
      std::fprintf(stderr, "pty-run: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  auto session = drav::shell::spawn_session(command, cwd, static_cast<std::uint16_t>(cols),
                                            static_cast<std::uint16_t>(rows));
  if (!session) {
    std::fprintf(stderr, "error: %s\n", session.error().message.c_str());
    return 125;
  }
  // Taken before the stall, so the stall counts towards the drop time: a stall of 500 with a drop
  // after 300 drops the session before any output is read.
  auto start = std::chrono::steady_clock::now();
  if (stall_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));
  for (;;) {
    if (drop_after_ms >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(drop_after_ms)) {
      *session = drav::shell::PtySession();
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // let the drop finish
      return 0;
    }
    // The short timeout brings the loop back to the drop check even while the command prints
    // nothing.
    auto ev = session->events.recv_timeout(std::chrono::milliseconds(20));
    if (!ev) {
      // The channel closed without an exit event, so there is no exit code to pass on; 124 marks
      // this, as 125 marks a failed spawn.
      if (ev.error() == drav::core::RecvTimeoutError::Disconnected) return 124;
      continue;
    }
    if (auto* out = std::get_if<drav::shell::PtyOutput>(&*ev)) {
      std::fwrite(out->text.data(), 1, out->text.size(), stdout);
      // Flushed per chunk, so a reader on a pipe sees output as it comes.
      std::fflush(stdout);
    } else {
      return std::get<drav::shell::PtyExited>(*ev).code;
    }
  }
}
