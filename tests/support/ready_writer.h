#pragma once
// Starts a writer loop tool and returns once it has finished its first change, so that a kill
// timed from that moment lands among writes however slowly the machine starts the child.
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace drav::test {

// The child gets ATOMIC_WRITE_READY_FD and writes one byte to it after its first change. The
// child's pid, or -1 when it could not start or never signalled within a minute (it is ended).
inline pid_t start_writer_when_ready(const std::vector<std::string>& argv) {
  int ready[2];
  if (argv.empty() || ::pipe(ready) != 0) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(ready[0]), ::close(ready[1]);
    return -1;
  }
  if (pid == 0) {
    ::close(ready[0]);
    ::setenv("ATOMIC_WRITE_READY_FD", std::to_string(ready[1]).c_str(), 1);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(ready[1]);
  pollfd pfd{ready[0], POLLIN, 0};
  char byte = 0;
  const bool signalled = ::poll(&pfd, 1, 60'000) == 1 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (signalled) return pid;
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return -1;
}

}  // namespace drav::test
